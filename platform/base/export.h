#pragma once

// Marks a class, function or constant as part of a shared library's interface. All else is hidden.
#define VEK_API __attribute__((visibility("default")))
