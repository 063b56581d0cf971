#pragma once
// Core Objective-C types (x86-64: BOOL is a signed char).
typedef signed char BOOL;
#define YES __objc_yes
#define NO __objc_no
#ifndef nil
#define nil nullptr
#endif
typedef id _Nullable (*IMP)(id _Nonnull, SEL _Nonnull, ...);
