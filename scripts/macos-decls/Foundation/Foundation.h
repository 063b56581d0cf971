/*
 * Supplies the object model and value types through which C++ code talks to Cocoa. Text and bytes
 * enter as NSString or NSData, numbers and raw pointers are boxed so that collections can hold
 * them, and NSJSONSerialization turns an object graph into NSData. Run loop, thread and process
 * classes cover waiting, main-thread checks and system version tests. Nullability marks show which
 * factories can fail and need a nil check.
 */
#pragma once
// The Foundation classes and functions that the backends call, as the public
// API reference declares them for an x86-64 macOS target.
#include <CoreGraphics/CoreGraphics.h>
#include <dispatch/dispatch.h>
#include <objc/objc.h>
#include <stddef.h>
#include <stdint.h>

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;
// Plain aliases, so an NSRect passes to the CGRect functions without conversion.
typedef CGRect NSRect;
typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef NSUInteger NSStringEncoding;
enum : NSStringEncoding { NSUTF8StringEncoding = 4 };

typedef NSInteger NSComparisonResult;
enum : NSComparisonResult { NSOrderedAscending = -1, NSOrderedSame = 0, NSOrderedDescending = 1 };

typedef NSUInteger NSStringCompareOptions;
// Literal comparison works on exact code units, so a precomposed é and an e followed by a
// combining accent are different strings.
enum : NSStringCompareOptions { NSLiteralSearch = 2 };

typedef NSUInteger NSJSONWritingOptions;
typedef NSUInteger NSJSONReadingOptions;

// NSString's initWithData:encoding: names NSData before its interface appears, so the forward
// declaration has to come first.
@class NSString, NSError, NSData, NSDictionary, NSArray;

// Clang warns about an interface without a superclass unless it is marked as a root.
__attribute__((objc_root_class))
@interface NSObject
+ (instancetype _Nonnull)alloc;
+ (instancetype _Nonnull)new;
+ (Class _Nonnull)class;
- (instancetype _Nonnull)init;
- (Class _Nonnull)class;
- (BOOL)isKindOfClass:(Class _Nonnull)aClass;
- (BOOL)isEqual:(id _Nullable)object;
@end

@interface NSString : NSObject
+ (instancetype _Nonnull)stringWithUTF8String:(const char *_Nonnull)nullTerminatedCString;
- (instancetype _Nullable)initWithBytes:(const void *_Nonnull)bytes
                                 length:(NSUInteger)len
                               encoding:(NSStringEncoding)encoding;
- (instancetype _Nullable)initWithData:(NSData *_Nonnull)data encoding:(NSStringEncoding)encoding;
// Counts UTF-16 units, not bytes: U+1F600 has length 2 but takes 4 bytes in UTF-8. Size a UTF-8
// buffer with lengthOfBytesUsingEncoding:.
@property(readonly) NSUInteger length;
@property(readonly) const char *_Nullable UTF8String;
- (NSUInteger)lengthOfBytesUsingEncoding:(NSStringEncoding)enc;
- (NSComparisonResult)compare:(NSString *_Nonnull)string options:(NSStringCompareOptions)mask;
- (BOOL)isEqualToString:(NSString *_Nonnull)aString;
@end

@interface NSData : NSObject
+ (instancetype _Nonnull)dataWithBytes:(const void *_Nullable)bytes length:(NSUInteger)length;
@property(readonly) NSUInteger length;
// Borrowed storage that must not outlive the data object. It has no terminating NUL, so always
// pair it with length.
@property(readonly) const void *_Nullable bytes;
@end

@interface NSError : NSObject
@end

@interface NSValue : NSObject
+ (NSValue *_Nonnull)valueWithPointer:(const void *_Nullable)pointer;
// The box holds only the address and does not keep the pointee alive.
@property(readonly) void *_Nullable pointerValue;
@end

@interface NSNumber : NSValue
+ (NSNumber *_Nonnull)numberWithBool:(BOOL)value;
+ (NSNumber *_Nonnull)numberWithUnsignedInteger:(NSUInteger)value;
+ (NSNumber *_Nonnull)numberWithInteger:(NSInteger)value;
+ (NSNumber *_Nonnull)numberWithDouble:(double)value;
@property(readonly) BOOL boolValue;
@property(readonly) NSInteger integerValue;
// Getters convert whatever was stored: a boxed -1 reads here as 18446744073709551615, while a
// boxed 2.9 gives integerValue 2.
@property(readonly) NSUInteger unsignedIntegerValue;
@property(readonly) double doubleValue;
@end

@interface NSArray<ObjectType> : NSObject
+ (instancetype _Nonnull)arrayWithObject:(ObjectType _Nonnull)anObject;
// Valid indexes run from 0 to count - 1; anything beyond raises an exception.
@property(readonly) NSUInteger count;
- (ObjectType _Nonnull)objectAtIndex:(NSUInteger)index;
- (ObjectType _Nonnull)objectAtIndexedSubscript:(NSUInteger)idx;
- (NSUInteger)countByEnumeratingWithState:(void *_Nonnull)state
                                  objects:(id _Nullable __unsafe_unretained[_Nonnull])buffer
                                    count:(NSUInteger)len;
@end

@interface NSMutableArray<ObjectType> : NSArray<ObjectType>
+ (instancetype _Nonnull)arrayWithCapacity:(NSUInteger)numItems;
- (void)addObject:(ObjectType _Nonnull)anObject;
@end

@interface NSDictionary<KeyType, ObjectType> : NSObject
- (ObjectType _Nullable)objectForKey:(KeyType _Nonnull)aKey;
- (ObjectType _Nullable)objectForKeyedSubscript:(KeyType _Nonnull)key;
@end

@interface NSPredicate : NSObject
@end

@interface NSURL : NSObject
+ (instancetype _Nullable)URLWithString:(NSString *_Nonnull)URLString;
+ (instancetype _Nullable)URLWithString:(NSString *_Nonnull)URLString
              encodingInvalidCharacters:(BOOL)encodingInvalidCharacters;
@property(readonly, copy) NSString *_Nullable scheme;
@property(readonly, copy) NSString *_Nullable absoluteString;
@end

@interface NSDate : NSObject
+ (instancetype _Nonnull)date;
+ (instancetype _Nonnull)dateWithTimeIntervalSinceNow:(NSTimeInterval)secs;
@end

@interface NSRunLoop : NSObject
@property(class, readonly, strong) NSRunLoop *_Nonnull currentRunLoop;
// Running this loop on the main thread also drains blocks sent to the main dispatch queue, whereas
// currentRunLoop depends on the calling thread.
@property(class, readonly, strong) NSRunLoop *_Nonnull mainRunLoop;
- (void)runUntilDate:(NSDate *_Nonnull)limitDate;
@end

@interface NSThread : NSObject
@property(class, readonly) BOOL isMainThread;
@end

typedef struct {
  // Three 8-byte fields make a 24-byte struct, passed and returned by value, so their order and
  // types must match the system's layout.
  NSInteger majorVersion;
  NSInteger minorVersion;
  NSInteger patchVersion;
} NSOperatingSystemVersion;

@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo *_Nonnull processInfo;
@property(readonly) NSOperatingSystemVersion operatingSystemVersion;
- (BOOL)isOperatingSystemAtLeastVersion:(NSOperatingSystemVersion)version;
@end

@interface NSJSONSerialization : NSObject
+ (NSData *_Nullable)dataWithJSONObject:(id _Nonnull)obj
                                options:(NSJSONWritingOptions)opt
                                  error:(NSError *_Nullable *_Nullable)error;
@end

extern "C" {
BOOL NSEqualRects(NSRect aRect, NSRect bRect);
NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h);
}
