#include "render/document.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "callgraph/graph_test_records.h"
#include "render/output_format.h"
#include "render/selection.h"

namespace tabulon {
namespace {

// 1,500 programs, each calling 30 targets: every format's document is
// over a mebibyte, the matrix (1,500 rows of 1,529 columns) two.
CallGraph wide_graph() {
  std::vector<ProgramUnit> units;
  std::vector<testing::TestSite> sites;
  for (std::uint32_t i = 0; i < 1500; ++i) {
    const std::string name = "P" + std::to_string(i);
    units.push_back(testing::unit(name, "w.cbl", 2 * i + 1));
    for (std::uint32_t t = i; t < i + 30; ++t) {
      sites.push_back(testing::call(name, "T" + std::to_string(t),
                                    CallKind::call, "w.cbl", 2 * i + 2));
    }
  }
  std::vector<FileResult> results;
  results.push_back(testing::file("w.cbl", std::move(units), std::move(sites)));
  return build_call_graph(std::move(results));
}

// After the first failed write no format renders another row: a reader
// that has gone must not keep the run busy to the document's end.
TEST(Document, EveryFormatStopsAtTheFirstFailedWrite) {
  const CallGraph graph = wide_graph();
  for (const OutputFormat& format : output_formats()) {
    SCOPED_TRACE(format.name);
    OutputOptions options;
    options.format = format.name;
    const Selection selection = select_calls(graph, options);
    std::string buffer;
    DocumentWrite refuse;
    Document document{buffer, &refuse};
    std::size_t writes = 0;
    std::size_t rows_when_refused = 0;
    refuse = [&](std::string_view) {
      ++writes;
      rows_when_refused = document.rows;
      return false;
    };
    format.render(selection, document);
    flush_document(document);

    std::string whole_buffer;
    const DocumentWrite take = [](std::string_view) { return true; };
    Document whole{whole_buffer, &take};
    format.render(selection, whole);
    EXPECT_EQ(1u, writes);
    EXPECT_FALSE(document.written);
    EXPECT_LT(0u, rows_when_refused);
    EXPECT_EQ(rows_when_refused, document.rows);
    EXPECT_LT(document.rows, whole.rows);
  }
}

}  // namespace
}  // namespace tabulon
