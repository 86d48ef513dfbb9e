// The version text and the suffixes of the files, as the program's options
// and the language server's settings and workspace read them.
#include <gtest/gtest.h>
#include <tarnwick/syntax.h>

#include <optional>
#include <string_view>

namespace tarnwick {
namespace {

TEST(VersionNumber, TheFormsSharpAndSharpDotSharp) {
  const struct {
    std::string_view text;
    std::optional<int> number;
  } cases[] = {
      {"3.4", 34}, {"3", 30},   {"2.2", 22}, {"9.9", 99},   {"0", 0},
      {"", {}},    {"3.", {}},  {".4", {}},  {"34", {}},    {"x", {}},
      {"x.0", {}}, {"3,4", {}}, {"3.x", {}}, {"3.4.1", {}}, {" 3.4", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(versionNumber(c.text), c.number) << c.text;
}

TEST(SourceNames, TheSuffixOfEachDialect) {
  EXPECT_EQ(sourceSuffix(Dialect::modelica), ".mo");
  EXPECT_EQ(sourceSuffix(Dialect::flatModelica), ".mof");
  const struct {
    std::string_view name;
    bool modelica, flat;
  } cases[] = {
      {"M.mo", true, false},
      {"dir/M.mo", true, false},
      {"file:///a/F.mof", false, true},
      {".mo", true, false},  // the suffix alone
      {"mo", false, false},
      {"M.MO", false, false},  // case counts
      {"X.MOF", false, false},
      {"M.mo.txt", false, false},
      {"M.mof~", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSourceName(c.name, Dialect::modelica), c.modelica) << c.name;
    EXPECT_EQ(isSourceName(c.name, Dialect::flatModelica), c.flat) << c.name;
  }
}

}  // namespace
}  // namespace tarnwick
