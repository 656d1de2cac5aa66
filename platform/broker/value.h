#pragma once

#include <utility>

#include "platform/broker/marshal.h"

// What anys and unions need in order to keep a value whose type they do not know.
class VEK_API OBConstructedInfo {
 public:
  virtual void* Make() const = 0;
  virtual void Delete(void* value) const = 0;
  virtual void* Copy(const void* value) const = 0;
  virtual void Marshal(const void* value, OBOutput& out) const = 0;
  virtual void Unmarshal(void* value, OBInput& in) const = 0;

 protected:
  ~OBConstructedInfo() = default;
};

template <class T>
class OBInfo final : public OBConstructedInfo {
 public:
  void* Make() const override { return new T(); }
  void Delete(void* value) const override { delete static_cast<T*>(value); }
  void* Copy(const void* value) const override { return new T(*static_cast<const T*>(value)); }
  void Marshal(const void* value, OBOutput& out) const override {
    OBMarshal(*static_cast<const T*>(value), out);
  }
  void Unmarshal(void* value, OBInput& in) const override {
    OBUnmarshal(*static_cast<T*>(value), in);
  }
};

// Constant-initialised and never destroyed, so usable while the process starts and exits.
template <class T>
inline constexpr OBInfo<T> kOBInfo{};

// Owns one value of any IDL type, or nothing. Copies are deep.
class VEK_API OBValue {
 public:
  OBValue() = default;
  template <class T>
  explicit OBValue(T* adopted) : m_info(&kOBInfo<T>), m_value(adopted) {}
  OBValue(const OBValue& other);
  OBValue(OBValue&& other) noexcept
      : m_info(other.m_info), m_value(std::exchange(other.m_value, nullptr)) {}
  OBValue& operator=(OBValue other) noexcept;
  ~OBValue();

  // Reads a value of the type that `info` describes.
  OBValue(const OBConstructedInfo& info, OBInput& in);

  void* Get() const { return m_value; }
  bool Holds(const OBConstructedInfo& info) const;

  // Writes nothing when empty.
  void Marshal(OBOutput& out) const;

 private:
  const OBConstructedInfo* m_info = nullptr;
  void* m_value = nullptr;
};
