/*
 * Gives the compiler by-value rectangle types and the C functions that build, measure and compare
 * them.
 */
#pragma once
typedef double CGFloat;
struct CGPoint { CGFloat x; CGFloat y; };
struct CGSize { CGFloat width; CGFloat height; };
struct CGRect { CGPoint origin; CGSize size; };
typedef struct CGPoint CGPoint;
typedef struct CGSize CGSize;
typedef struct CGRect CGRect;
extern "C" {
extern const CGRect CGRectZero;
/* A negative width is normalised first: x 10 with width -4 yields minimum 6 and maximum 10. */
CGFloat CGRectGetMinX(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMinY(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);
CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height);
bool CGRectEqualToRect(CGRect rect1, CGRect rect2);
bool CGRectIsEmpty(CGRect rect);
}
