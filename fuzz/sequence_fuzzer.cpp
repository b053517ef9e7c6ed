// A dialing sequence as the registry or settings.dat may hold it: listed as the editor lists
// it, saved again, and composed into a dial string with values from the input.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dialing.h"
#include "core/sequence.h"
#include "fuzz/fuzz_check.h"

using namespace zorvex;

namespace {

std::u16string Text(FuzzedDataProvider& input, size_t max) {
  std::u16string out;
  for (char c : input.ConsumeRandomLengthString(max)) out.push_back(char16_t(uint8_t(c)));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  DialValues values;
  values.accessNumber = Text(input, 19);
  values.accountNumber = Text(input, 15);
  values.pin = Text(input, 15);
  const std::u16string destination = Text(input, 40);
  const std::u16string accessText = Text(input, 90);
  const CallKind kind = input.ConsumeBool() ? CallKind::International : CallKind::Local;
  values.sequence = input.ConsumeRemainingBytes<uint8_t>();

  // The editor's listing: what it lists saves again and lists the same.
  DecodedSequence decoded = DecodeSequence(values.sequence);
  DialingSequence saved;
  if (EncodeSequence(decoded.steps, &saved) == EncodeResult::Ok) {
    DecodedSequence again = DecodeSequence(saved.view());
    fuzz::Check(!again.corrupt && again.steps == decoded.steps, "listed steps save again");
  }
  for (const auto& step : decoded.steps) StepText(step);
  DialingSequence stored = DialingSequence::FromBytes(values.sequence);
  fuzz::Check(stored.length <= kMaxSequenceBytes, "stored length");

  // The composer: a dial string of at most 79 characters, or failure.
  auto dial = ComposeDialString(kind, destination, &values, accessText);
  if (dial) {
    fuzz::Check(dial->text.size() <= kMaxDialChars, "dial string width");
    fuzz::Check(dial->noSequence == values.sequence.empty(), "no sequence flag");
    FilterDialString(dial->text);
  }
  ComposeDialString(CallKind::None, destination, &values, accessText);
  ComposeDialString(kind, destination, nullptr, accessText);
  return 0;
}
