// The script interpreter: a condition of ten comparisons with wildcards
// evaluated, and a 2,000-line script (text block, conditions, output file,
// prints) run to a caller on a fake line.
#include <benchmark/benchmark.h>

#include <string>

#include "scl/scl_eval.h"
#include "scl/scl_test_support.h"

namespace marlin {
namespace {

void BM_Condition(benchmark::State& state) {
  SclVars vars;
  for (int n = 0; n < SCL_VARIABLES; ++n) scl_var_set(vars, n, "  Some answer " + std::to_string(n) + "  ");
  std::string condition = "NOT ( $1 = \"Y*\" OR $2 HAS \"ANSWER\" )";
  for (int i = 3; i < 10; ++i) condition += " AND $" + std::to_string(i) + " = \"SOME?ANSWER*\"";
  std::string error;
  for (auto _ : state) benchmark::DoNotOptimize(scl_eval(vars, condition, error));
}
BENCHMARK(BM_Condition);

void BM_Script(benchmark::State& state) {
  SclRig r;
  std::string script = "#USE OUT.TXT\n#ASSIGN $1 \"an answer\"\n";
  for (int i = 0; i < 250; ++i)
    script +=
        "#TEXT\n  A line of text\n#ENDTEXT\n#IF $1 HAS \"ANSWER\"\n#PRINT \"Yes: \" $1 \"\\n\"\n"
        "#ELSE\n#PRINT \"no\"\n#ENDIF\n";
  r.dir.write("BENCH.SCL", script);
  for (auto _ : state) {
    r.rig.line.output.clear();
    r.run("BENCH.SCL");
  }
  state.SetItemsProcessed(state.iterations() * 2002);  // lines
}
BENCHMARK(BM_Script);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
