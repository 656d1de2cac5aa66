#pragma once

// Marks a class, function or constant as part of a shared library's interface. All else is hidden.
#define VEK_API __attribute__((visibility("default")))

// Marks a function that every call between processes runs. Such functions lie side by side, so that
// a call, which usually finds little of them in the caches, touches fewer lines and pages of code.
#define VEK_HOT __attribute__((hot))
