// A list of texts between an any and an automation VARIANT, both ways.
//
//   example_variants
//
// It turns a sequence of wide strings into a VARIANT array and reads each element, then builds an
// array of its own and turns that back into a sequence. It writes what it read, and ends with
// status 1 if a value did not come through.

#include <iostream>
#include <string>
#include <vector>

#include "idl/VEK.h"
#include "platform/base/string.h"
#include "platform/windows/safe_array.h"
#include "veklibhelper/zqc_corba_any_variant.h"

using namespace Veklibhelper500;

namespace {

using Texts = std::vector<std::u16string>;

bool g_failed = false;

void Expect(bool holds, std::string_view what) {
  if (holds) return;
  std::cout << "wrong: " << what << std::endl;
  g_failed = true;
}

std::string Narrow(std::u16string_view text) {
  return std::string(Nimbra500::ToSAnsiString(text).view());
}

// The texts of a sequence of wide strings, as the any holds them.
Texts TextsOf(const CORBA_Any& any) {
  const VEK_SeqNames* names = nullptr;
  Texts texts;
  if (!(any >>= names)) return texts;
  for (const CORBA_WString_var& name : *names) texts.emplace_back(name.view());
  return texts;
}

// Reads each element of an array of VARIANTs by its index, from the lower bound up.
Texts ReadElements(const SAFEARRAY& array) {
  const SAFEARRAYBOUND& bounds = array.rgsabound[0];
  std::cout << "lower bound " << bounds.lLbound << ", " << bounds.cElements << " elements"
            << std::endl;
  Texts texts;
  for (std::int32_t index = bounds.lLbound; texts.size() < bounds.cElements; ++index) {
    // The copy belongs to `element`, which frees it.
    ScopedVariant element;
    Expect(SUCCEEDED(SafeArrayGetElement(&array, &index, static_cast<VARIANT*>(&element))),
           "an element can be read");
    Expect(element.vt == VT_BSTR, "each element is a text");
    texts.emplace_back(element.vt == VT_BSTR ? BstrView(element.bstrVal) : u"");
    std::cout << "  " << index << ": " << Narrow(texts.back()) << std::endl;
  }
  return texts;
}

// An array counted from 0 that holds a text and a number. The VARIANT owns the array and all that
// it holds, so clearing it frees them.
void MakeArray(ScopedVariant& variant) {
  const SAFEARRAYBOUND bounds{2, 0};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bounds);
  Expect(array != nullptr, "an array can be made");
  if (!array) return;
  // The elements lie in a row, each one empty to start with.
  auto* elements = static_cast<VARIANT*>(array->pvData);
  elements[0].vt = VT_BSTR;
  elements[0].bstrVal = SysAllocString(u"grüße");
  elements[1].vt = VT_I4;
  elements[1].lVal = 42;
  variant.vt = VT_ARRAY | VT_VARIANT;
  variant.parray = array;
}

}  // namespace

int main() try {
  const Texts sent = {u"Sales", u"", u"日本"};
  VEK_SeqNames names;
  for (const std::u16string& text : sent) names.append(text.c_str());
  CORBA_Any any;
  any <<= names;

  ScopedVariant variant;
  Expect(zqcCORBA_AnyToVARIANT(any, variant), "the sequence converts");
  Expect(variant.vt == (VT_ARRAY | VT_VARIANT) && variant.parray,
         "it becomes an array of VARIANTs");
  if (g_failed) return 1;
  Expect(variant.parray->rgsabound[0].lLbound == 1, "the array counts from 1");
  Expect(ReadElements(*variant.parray) == sent, "the elements are the texts, in order");

  CORBA_Any back;
  Expect(zqcVARIANTToCORBA_Any(variant, back) && TextsOf(back) == sent,
         "the array converts back to the same texts");

  ScopedVariant made;
  MakeArray(made);
  CORBA_Any fromMade;
  Expect(zqcVARIANTToCORBA_Any(made, fromMade), "an array of our own converts");
  const Texts received = TextsOf(fromMade);
  for (const std::u16string& text : received) std::cout << "  " << Narrow(text) << std::endl;
  Expect(received == Texts{u"grüße", u"42"}, "each element becomes its text");
  return g_failed ? 1 : 0;
} catch (const AutomationError& failure) {
  std::cout << "automation error " << failure.Error() << std::endl;
  return 1;
}
