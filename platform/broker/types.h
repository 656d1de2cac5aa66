#pragma once

#include <cstdint>
#include <type_traits>

// The basic IDL types.
using CORBA_Short = std::int16_t;
using CORBA_UShort = std::uint16_t;
using CORBA_Long = std::int32_t;
using CORBA_ULong = std::uint32_t;
using CORBA_LongLong = std::int64_t;
using CORBA_ULongLong = std::uint64_t;
using CORBA_Float = float;
using CORBA_Double = double;
using CORBA_Boolean = bool;
using CORBA_Char = char;
using CORBA_WChar = char16_t;
using CORBA_Octet = unsigned char;

// A type that travels as its own bytes, aligned to its size. An IDL enumeration is one; it is
// declared over CORBA_ULong, so that it can hold whatever value a peer sends.
template <class T>
concept OBNumber = (std::is_arithmetic_v<T> && sizeof(T) <= 8 && !std::is_same_v<T, bool> &&
                    !std::is_same_v<T, CORBA_WChar>) ||
                   (std::is_enum_v<T> && sizeof(T) == sizeof(CORBA_ULong));
