// The check of a text against a format constraint, whose expression is compiled when the
// pattern is set, next to the same check compiling the pattern for every value.

#include <benchmark/benchmark.h>

#include <Poco/Dynamic/Var.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/ConstraintFormat.h"

namespace {

const char* const PATTERN = "^[A-Z][a-z]+(Display|Audio|HUD)-[0-9]{1,4}$";
const char* const TEXT = "PrimaryDisplay-42";

void BM_FormatCheck(benchmark::State& state)
{
  Zuno::DBData::ConstraintFormat constraint;
  constraint.setFormat(PATTERN);
  for (auto _ : state)
  {
    Poco::Dynamic::Var value(TEXT);
    benchmark::DoNotOptimize(
      Zuno::DBData::Attribute::checkAttributeValueContent(Zuno::DBData::String, value, &constraint, false));
  }
}
BENCHMARK(BM_FormatCheck);

// The baseline: the same check with the pattern compiled for every value.
void BM_FormatCheckCompilingEachTime(benchmark::State& state)
{
  Zuno::DBData::ConstraintFormat constraint;
  for (auto _ : state)
  {
    constraint.setFormat(PATTERN);
    Poco::Dynamic::Var value(TEXT);
    benchmark::DoNotOptimize(
      Zuno::DBData::Attribute::checkAttributeValueContent(Zuno::DBData::String, value, &constraint, false));
  }
}
BENCHMARK(BM_FormatCheckCompilingEachTime);

}  // namespace

BENCHMARK_MAIN();
