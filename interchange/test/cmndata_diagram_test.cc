// cmndata diagram run as a user runs it: the drawing read back, its refusals
// and warnings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dataset/dataset_reader.h"
#include "interchange/test/cmndata_program.h"
#include "testkit/dataset_writer.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// SVG coordinates are taken as points, 72 to the inch of 25.4 mm, so a coordinate of 72 reads back
// as 25.4 mm.
constexpr double kMillimetresPerPoint = 25.4 / 72;

// The numbers of an SVG path's d="M x y L x y ...", in millimetres.
std::vector<std::pair<double, double>> path_points(const std::string& d) {
  // Only the absolute commands M and L are read, each with two numbers parted by blanks: "M 72 144
  // L 0 36" gives (25.4, 50.8) and (0, 12.7). Any other character is stepped over.
  std::vector<std::pair<double, double>> points;
  const char* p = d.c_str();
  while (*p) {
    if (*p == 'M' || *p == 'L') {
      char* end = nullptr;
      const double x = std::strtod(p + 1, &end);
      // The second strtod starts where the first stopped and skips the blanks between. Should
      // nothing parse, end still lies past the command letter, so the loop moves on.
      const double y = std::strtod(end, &end);
      points.push_back({x * kMillimetresPerPoint, y * kMillimetresPerPoint});
      p = end;
    } else {
      ++p;
    }
  }
  return points;
}

// The blank before the name keeps "d" from matching the tail of "id". The 3 added to the name's
// length covers that blank, the equals sign and the opening quote. An attribute that is absent and
// one that is empty both give "", and entities are not decoded.
std::string attribute(const std::string& element, const std::string& name) {
  const std::size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const std::size_t from = at + name.size() + 3;
  return element.substr(from, element.find('"', from) - from);
}

// What one <g id=...> of the drawing holds, in the order of the SVG. The tests rely on that order,
// for instance when they take the last curve of the dendrogram as its last merge.
struct Group {
  std::vector<std::string> curves;  // the d of each curve
  std::vector<std::string> axis_paths;
  std::vector<std::pair<double, std::string>> axis_texts;  // x or y in mm, and the text
};

// The groups of a diagram's SVG by id, what each holds by class.
std::map<std::string, Group> groups_of(const std::string& svg, bool y_of_texts = false) {
  // An entry is made only when a curve or an axis element turns up, so a group holding nothing but
  // labels is absent, and at() on it throws and fails the test.
  std::map<std::string, Group> groups;
  std::string current;
  for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    const std::size_t end = svg.find('>', at);
    const std::string element = svg.substr(at, end - at + 1);
    // The reading is flat: a new id replaces the current one, and the next </g> ends it whichever
    // group it closes. It counts on groups with an id not being nested, and on no attribute
    // holding a '>'.
    if (element.rfind("<g id=", 0) == 0) current = attribute(element, "id");
    if (element == "</g>") current.clear();
    if (current.empty()) continue;
    const std::string kind = attribute(element, "class");
    if (element.rfind("<path", 0) == 0 && kind == "curve") groups[current].curves.push_back(attribute(element, "d"));
    if (element.rfind("<path", 0) == 0 && kind == "axis") groups[current].axis_paths.push_back(attribute(element, "d"));
    if (element.rfind("<text", 0) == 0 && kind == "axis") {
      std::string text = svg.substr(end + 1, svg.find('<', end) - end - 1);
      // The drawing writes negative numbers with the minus sign U+2212, three bytes in UTF-8,
      // which strtod does not know. It becomes an ASCII hyphen so that the callers can parse the
      // text.
      if (text.rfind("\u2212", 0) == 0) text = "-" + text.substr(3);
      // One call gives either the x or the y of the texts, so a test that needs the ids and the
      // depth axis's heights calls the function twice.
      const double place = std::strtod(attribute(element, y_of_texts ? "y" : "x").c_str(), nullptr);
      groups[current].axis_texts.push_back({place * kMillimetresPerPoint, text});
    }
  }
  return groups;
}

// value = a + b × position, through the two labelled ticks farthest apart.
struct Line {
  double a = 0, b = 0;
};
// Each tick is a pair of position in mm and value. Sorting by position puts the outermost two at
// the ends, where rounding in the written coordinates tilts the line least. Ticks at 10 mm for 0
// and 60 mm for 100 give b = 2 and a = -20, so 30 mm reads as 40. The callers must pass at least
// two ticks at different positions: an empty list has no front, and equal positions divide by
// zero.
Line line_through(std::vector<std::pair<double, double>> ticks) {
  std::sort(ticks.begin(), ticks.end());
  const auto [p0, v0] = ticks.front();
  const auto [p1, v1] = ticks.back();
  const double b = (v1 - v0) / (p1 - p0);
  return {v0 - b * p0, b};
}

// Every point of every curve of the sample, read back from the drawing on
// the scales its own axes show, is the data set's value at its position to
// within 0.01 mm.
TEST(CmndataDiagram, TheSampleDrawnAtItsFullValuesOnItsOwnAxes) {
  testkit::TempDir dir;
  const auto run = cmndata({"diagram", SAMPLE_DATA_SET, "-o", "core.svg", "--zones", SAMPLE_STRAT_FILE}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string svg = testkit::read_file(dir.file("core.svg"));
  const auto groups = groups_of(svg);

  dataset::DataSetReader reader(SAMPLE_DATA_SET);
  std::vector<double> depths;
  // Kept by column, values[c][r], because each strip is compared as a whole; depths[r] is the
  // position of the same row.
  std::vector<std::vector<double>> values(reader.header().column_count);
  dataset::Row row;
  while (reader.next_row(row)) {
    // The position: characters 5 to 8 of the identifier, as the sample writes it.
    depths.push_back(std::strtod(std::string(row.identifier.data() + 4, 4).c_str(), nullptr));
    for (std::size_t c = 0; c < values.size(); ++c) values[c].push_back(row.values[c]);
  }

  // The depth axis: its ticks' y, its labels end-aligned just below each.
  const auto depth_axis = groups_of(svg, true).at("depth_axis");
  std::vector<double> tick_ys;
  for (const std::string& d : depth_axis.axis_paths) {
    const auto p = path_points(d);
    // A tick is a path of two points at one height; the axis line itself runs down the page and is
    // left out. Exact equality serves here, since equal text converts to equal doubles.
    if (p.size() == 2 && p[0].second == p[1].second) tick_ys.push_back(p[0].second);
  }
  std::vector<std::pair<double, double>> depth_ticks;
  for (const auto& [label_y, text] : depth_axis.axis_texts) {
    const double y = label_y;
    // A label's y is that of its text, a little off its tick, so the label is matched to the
    // closest tick and takes that tick's height. This holds while the offset is less than half the
    // distance between ticks.
    const auto nearest = std::min_element(tick_ys.begin(), tick_ys.end(),
                                          [&](double a, double b) { return std::fabs(a - y) < std::fabs(b - y); });
    depth_ticks.push_back({*nearest, std::strtod(text.c_str(), nullptr)});
  }
  ASSERT_GE(depth_ticks.size(), 4u);
  const Line depth_at = line_through(depth_ticks);

  int strips = 0;
  for (std::size_t c = 0; c < values.size(); ++c) {
    const dataset::Label& label = reader.header().labels[c];
    // Rebuilds the id that the drawing gives the strip. The padding goes first, or it would turn
    // into trailing underscores; then each character that is neither letter nor digit becomes one,
    // as "Pinus sy" becomes "Pinus_sy".
    std::string name(label.data(), label.size());
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    for (char& ch : name) {
      // The cast matters for bytes above 127: isalnum is undefined for a negative char.
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    SCOPED_TRACE(name);
    const Group& g = groups.at(name);
    ++strips;
    // Tick labels stand centred on their ticks.
    std::vector<std::pair<double, double>> value_ticks;
    for (const auto& [x, text] : g.axis_texts) value_ticks.push_back({x, std::strtod(text.c_str(), nullptr)});
    // line_through needs two ticks, so the test stops here rather than work out a scale from
    // fewer.
    ASSERT_GE(value_ticks.size(), 2u);
    const Line value_at = line_through(value_ticks);
    // A single curve means that no gap cuts the strip, which lets point r of the path stand for
    // row r of the data set.
    ASSERT_EQ(g.curves.size(), 1u);
    const auto points = path_points(g.curves[0]);
    ASSERT_EQ(points.size(), depths.size());
    for (std::size_t r = 0; r < depths.size(); ++r) {
      // The scale is used backwards, from value to position: with a = -20 and b = 2, the value 40
      // belongs at (40 + 20) / 2 = 30 mm. Comparing in millimetres gives every column the same
      // tolerance, whatever its units.
      EXPECT_NEAR(points[r].first, (values[c][r] - value_at.a) / value_at.b, 0.01) << "row " << r + 1;
      EXPECT_NEAR(points[r].second, (depths[r] - depth_at.a) / depth_at.b, 0.01) << "row " << r + 1;
    }
  }
  // The loop runs over the columns the header declares, so this count catches a header that yields
  // fewer columns and would let the comparisons above pass unmade.
  EXPECT_EQ(strips, 12);
  for (const char* kind :
       {"class=\"curve\"", "class=\"axis\"", "class=\"label\"", "class=\"zone\"", "class=\"strip\""}) {
    EXPECT_NE(svg.find(kind), std::string::npos) << kind;
  }
}

// Four depths from 0 to 7.5 and three columns, one with NA at 2.5, one with an empty cell at 5 and
// one complete. The expected messages and curve counts below depend on these numbers, so a change
// here has to be carried into them.
const char* const kTable =
    "depth,Pinus sylvestris,Betula,Quercus\n"
    "0,10.5,20,1\n"
    "2.5,NA,25.25,2\n"
    "5,12,,3\n"
    "7.5,14,30,4\n";

// One run of the command in a folder of its own. The args are added after "diagram -o out.svg",
// and files maps names to contents written beforehand. Status 0 is a drawing, with or without a
// warning; 1 and 2 are refusals.
struct Case {
  const char* what;
  std::vector<std::string> args;
  std::map<std::string, std::string> files;
  int status;
  const char* said;  // on standard error; nothing: nothing at all
  // Text that must be absent from standard error, for cases where saying too much would be as
  // wrong as saying too little.
  const char* not_said = nullptr;
};

// Every refusal of the diagram and every warning it gives is said, naming
// what it is about; a refusal writes nothing.
TEST(CmndataDiagram, RefusesOrWarnsOfWhatWouldMislead) {
  const std::map<std::string, std::string> table = {{"t.csv", kTable}};
  // The two cases of infinite cells hold the limit from both sides: five are each named and
  // nothing is counted, while with six the last is only counted, as "1 more", and "row 6:" must
  // not appear. Rows in the messages count from 1 without the heading line, whereas "t.csv:3" is a
  // line of the file, so there the heading counts.
  const Case cases[] = {
      {"a plain table", {"t.csv"}, table, 0, nullptr},
      {"depths that turn back",
       {"t.csv"},
       {{"t.csv", "depth,a\n0,1\n5,2\n2,3\n"}},
       1,
       "t.csv: the depths turn back at row 3 (2 after 5)"},
      {"depths that turn back, sorted", {"t.csv", "--sort"}, {{"t.csv", "depth,a\n0,1\n5,2\n2,3\n"}}, 0, nullptr},
      {"a column with no value",
       {"t.csv"},
       {{"t.csv", "depth,a,b\n0,1,NA\n5,2,\n"}},
       0,
       "t.csv: warning: column b has no value"},
      {"an infinite cell",
       {"t.csv"},
       {{"t.csv", "depth,a\n0,1\n5,inf\n6,2\n"}},
       0,
       "t.csv: warning: column a, row 2: +infinity is drawn as a gap"},
      {"a delimiter given, the decimal comma found",
       {"t.csv", "--delimiter", ";"},
       {{"t.csv", "depth;a\n0;1,5\n1;2,5\n2;3,25\n"}},
       0,
       "the decimal mark ',' found"},
      {"five infinite cells, each named",
       {"t.csv"},
       {{"t.csv", "depth,a\n0,inf\n1,inf\n2,-inf\n3,inf\n4,inf\n5,2\n6,3\n"}},
       0,
       "t.csv: warning: column a, row 5: +infinity is drawn as a gap",
       "more infinite"},
      {"six infinite cells, the sixth counted",
       {"t.csv"},
       {{"t.csv", "depth,a\n0,inf\n1,inf\n2,-inf\n3,inf\n4,inf\n5,inf\n6,3\n"}},
       0,
       "t.csv: warning: column a: 1 more infinite cells are drawn as gaps",
       "row 6:"},
      {"a zone beyond the depths",
       {"t.csv", "--zones", "z.str"},
       {{"t.csv", kTable}, {"z.str", "\"LATE\",5,90\r\n"}},
       0,
       "t.csv: warning: zone LATE (5 to 90) lies beyond the depths 0 to 7.5"},
      {"a label cut by the page",
       {"t.csv", "--page", "200,100"},
       {{"t.csv",
         "depth,Pinus sylvestris type with a name far too long for a page a hundred millimetres high\n0,1\n5,2\n"}},
       0,
       "its label is cut to fit the page"},
      {"a page too narrow",
       {"t.csv", "--page", "40,200"},
       table,
       1,
       "t.csv: a page 40 mm wide fits 2 of the 3 columns"},
      {"ages that turn back",
       {"t.csv", "--age", "Quercus"},
       {{"t.csv", "depth,a,age\n0,1,100\n5,2,300\n6,2,200\n"}},
       1,
       "--age 'Quercus' is not a column"},
      {"ages of a column that turn back",
       {"t.csv", "--age", "age"},
       {{"t.csv", "depth,a,age\n0,1,100\n5,2,300\n6,2,200\n"}},
       1,
       "t.csv: the ages turn back at row 3"},
      {"ages of a column given by its number that turn back",
       {"t.csv", "--age", "2"},
       {{"t.csv", "depth,a,age\n0,1,100\n5,2,300\n6,2,200\n"}},
       1,
       "t.csv: the ages turn back at row 3"},
      {"a page beyond ten metres",
       {"t.csv", "--page", "200,10000.5"},
       table,
       2,
       "--page is the width and height in millimetres, W,H (180,240), not '200,10000.5'"},
      {"a resolution beyond 2400", {"t.csv", "--dpi", "2401"}, table, 2, "--dpi is from 10 to 2400, not '2401'"},
      {"a resolution below 10", {"t.csv", "--dpi", "9"}, table, 2, "--dpi is from 10 to 2400, not '9'"},
      {"a least strip width of 0",
       {"t.csv", "--min-width", "0"},
       table,
       2,
       "--min-width is millimetres above 0, not '0'"},
      {"a least strip width that is no number",
       {"t.csv", "--min-width", "wide"},
       table,
       2,
       "--min-width is millimetres above 0, not 'wide'"},
      {"an age table that turns back",
       {"t.csv", "--age-table", "ages.csv"},
       {{"t.csv", kTable}, {"ages.csv", "depth,age\n0,100\n5,300\n10,200\n"}},
       1,
       "ages.csv: the ages of the age table turn back at its row 3"},
      {"an unknown style", {"t.csv", "--style", "Betula=dots"}, table, 1, "--style: unknown style 'dots'"},
      {"a style for no column",
       {"t.csv", "--style", "Alnus=bars"},
       table,
       1,
       "--style: 'Alnus' is neither a column nor a group"},
      {"groups out of the columns",
       {"t.csv", "--groups", "Trees=1-9"},
       table,
       1,
       "--groups: '1-9' is not a range of the columns 1 to 3"},
      {"labels at a third angle", {"t.csv", "--labels", "30"}, table, 2, "--labels is 90 or 45"},
      {"an output that is the strat file",
       {"t.csv", "--zones", "out.svg"},
       {{"t.csv", kTable}, {"out.svg", "\"A\",0,5\r\n"}},
       2,
       "out.svg would replace the input out.svg"},
      {"a strat file that is not there", {"t.csv", "--zones", "none.str"}, table, 1, "none.str"},
      {"zones by clustering over a gap",
       {"t.csv", "--zones", "coniss"},
       table,
       1,
       "t.csv: --zones coniss needs every cell: column Pinus sylvestris, row 2 has no value"},
      {"a value that stands for a missing cell",
       {"t.csv", "--missing", "-99"},
       {{"t.csv", "depth,a,b\n0,1,-99\n5,2,-99\n"}},
       0,
       "t.csv: warning: column b has no value"},
      {"a style for the first column", {"t.csv", "--style", "Pinus sylvestris=bars;Quercus=points"}, table, 0, nullptr},
      {"a group of one column", {"t.csv", "--groups", "Trees=1,Others=2-"}, table, 0, nullptr},
      {"zones by clustering two rows", {"t.csv", "--zones", "coniss"}, {{"t.csv", "depth,a\n0,1\n5,2\n"}}, 0, nullptr},
      {"a face of no name", {"t.csv", "--font", "serif"}, table, 2, "--font is sans or stroke, not 'serif'"},
      {"an encoding of no name", {"t.csv", "--encoding", "ebcdic"}, table, 2, "--encoding is cp437, cp850 or latin1"},
      {"an exaggeration of 1", {"t.csv", "--exaggerate", "1"}, table, 2, "--exaggerate is a factor above 1, not '1'"},
      {"an exaggeration that is no number",
       {"t.csv", "--exaggerate", "5x"},
       table,
       2,
       "--exaggerate is a factor above 1, not '5x'"},
      {"a cell that is no number", {"t.csv"}, {{"t.csv", "depth,a\n0,1\n5,x\n"}}, 1, "t.csv:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that an out.svg left by an earlier case cannot pass for this
    // one's.
    testkit::TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
    std::vector<std::string> args = {"diagram", "-o", "out.svg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = cmndata(args, dir.path());
    EXPECT_EQ(run.exit_code, c.status) << run.err;
    if (c.not_said) {
      EXPECT_EQ(run.err.find(c.not_said), std::string::npos) << run.err;
    }
    if (c.said) {
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    } else {
      // A case that expects no message demands an empty standard error, so a new warning on a
      // plain table fails here.
      EXPECT_EQ(run.err, "");
    }
    // Where out.svg is itself an input it exists before the run, and its presence proves nothing;
    // its bytes are compared instead. In the other cases the file must exist exactly when the
    // status is 0.
    if (c.files.count("out.svg")) {
      EXPECT_EQ(testkit::read_file(dir.file("out.svg")), c.files.at("out.svg"));  // an input, left as it was
    } else {
      EXPECT_EQ(fs::exists(dir.file("out.svg")), c.status == 0);
    }
  }
}

// Each format, one file per table in a folder, the strips named after the
// columns, a gap cutting the curve, the dendrogram of the clustering.
TEST(CmndataDiagram, DrawsEachFormatAndEachTableInAFolder) {
  testkit::TempDir dir;
  dir.write("t.csv", kTable);
  dir.write("u.csv", kTable);
  // With two tables, -o names a folder, and each drawing in it takes its table's name with .svg.
  const auto run = cmndata({"diagram", "t.csv", "u.csv", "-o", "out", "--style", "silhouette", "--exaggerate", "5",
                            "--widths", "percent", "--labels", "45", "--italic"},
                           dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string svg = testkit::read_file(dir.file("out/t.svg"));
  // The tables have the same bytes, so the drawings must too: neither the file's name nor the
  // table drawn before it may leave a trace.
  EXPECT_EQ(svg, testkit::read_file(dir.file("out/u.svg")));
  const auto groups = groups_of(svg);
  // A title where the id could not be the name.
  EXPECT_NE(svg.find("<g id=\"Pinus_sylvestris\" class=\"strip\">\n<title>Pinus sylvestris</title>"),
            std::string::npos);
  // The values 10.5, NA, 12, 14 leave a run of one row and a run of two, and even the lone row
  // counts as a curve. Since --exaggerate is on, the count also shows that what it adds is not of
  // class curve.
  EXPECT_EQ(groups.at("Pinus_sylvestris").curves.size(), 2u);  // NA at 2.5
  EXPECT_EQ(groups.at("Betula").curves.size(), 2u);            // empty at 5
  EXPECT_EQ(groups.at("Quercus").curves.size(), 1u);
  EXPECT_NE(svg.find("font-style=\"italic\""), std::string::npos);
  const auto grouped = cmndata(
      {"diagram", "t.csv", "-o", "g.svg", "--groups", "Trees=1-2,Herbs=3", "--style", "Trees=bars"}, dir.path());
  ASSERT_EQ(grouped.exit_code, 0) << grouped.err;
  const std::string headers = testkit::read_file(dir.file("g.svg"));
  for (const char* name : {">Trees</text>", ">Herbs</text>"}) EXPECT_NE(headers.find(name), std::string::npos) << name;
  // A group's style reaches its last column: a bar a row, the gap aside.
  EXPECT_EQ(groups_of(headers).at("Betula").curves.size(), 3u);
  // Quercus is in Herbs, which was given no style, so it keeps its one unbroken curve and the bars
  // do not spread beyond Trees.
  EXPECT_EQ(groups_of(headers).at("Quercus").curves.size(), 1u);
  // Every cell is filled because the clustering refuses gaps. The first three rows and the last
  // three differ sharply, which makes the order of the merges predictable: the two halves join
  // last.
  dir.write("full.csv", "depth,a,b\n0,1,9\n1,2,8\n2,3,7\n3,9,1\n4,8,2\n5,9,1\n");
  const auto clustered = cmndata({"diagram", "full.csv", "-o", "full.svg", "--zones", "coniss"}, dir.path());
  ASSERT_EQ(clustered.exit_code, 0) << clustered.err;
  const auto full = groups_of(testkit::read_file(dir.file("full.svg")));
  const auto& tree = full.at("CONISS").curves;
  ASSERT_EQ(tree.size(), 5u);  // a merge each, six rows
  // The last merge joins the upper three rows to the lower three: its
  // vertical line runs from within the one to within the other.
  double top = 1e9, bottom = -1e9;
  for (const std::string& d : tree) {
    // y grows down the page, so the smallest is the top. Both assignments belong to the loop's one
    // statement, joined by the comma operator.
    for (const auto& [x, y] : path_points(d)) top = std::min(top, y), bottom = std::max(bottom, y);
  }
  // A merge is drawn as four points: an arm out, the vertical line, and an arm back. Points 1 and
  // 2 are therefore the ends of the vertical line.
  const auto last = path_points(tree.back());
  ASSERT_EQ(last.size(), 4u);
  const double span = std::fabs(last[2].second - last[1].second);
  // Six evenly spaced rows span five steps. From the middle of the upper three, at 1, to the
  // middle of the lower three, at 4, is 3 / 5 = 0.6 of the height. The bounds leave room for arms
  // a little off the middle, yet rule out a join of two neighbouring rows, at 0.2.
  EXPECT_GT(span, (bottom - top) * 0.4);
  EXPECT_LT(span, (bottom - top) * 0.8);

  // By the output's extension, or by -f whatever the name.
  const struct {
    const char* file;
    // Null leaves the choice to the extension. The entries whose extension and format disagree,
    // such as h.pdf drawn as svg, show that -f wins.
    const char* format;
    const char* begins;
  } formats[] = {{"d.pdf", nullptr, "%PDF-"}, {"d.png", nullptr, "\x89PNG"}, {"d.hpgl", nullptr, "IN;SP1;"},
                 {"f.out", "pdf", "%PDF-"},   {"g.out", "hpgl", "IN;SP1;"},  {"h.pdf", "svg", "<?xml"},
                 {"i.svg", "png", "\x89PNG"}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.file);
    std::vector<std::string> args = {"diagram", "t.csv", "-o", f.file, "--style", "silhouette"};
    if (f.format) args.insert(args.end(), {"-f", f.format});
    const auto drawn = cmndata(args, dir.path());
    ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
    // rfind with position 0 can match only at the very start, so this is a test of the file's
    // first bytes.
    EXPECT_EQ(testkit::read_file(dir.file(f.file)).rfind(f.begins, 0), 0u);
  }
}

// A data set keeps 8-character labels; the descriptor beside it gives the
// full names back, whichever way round it was written.
TEST(CmndataDiagram, ADataSetUnderItsDescriptorsFullNames) {
  testkit::TempDir dir;
  dir.write("t.csv", "depth,Pinus sylvestris,Betula\n0,1,2\n5,3,4\n");
  // The scale of 100 stores the depths 0 and 5 as the positions 0 and 500. The descriptor written
  // here is what the diagram later needs to undo both the scale and the shortened names.
  ASSERT_EQ(cmndata({"import", "t.csv", "-o", "T.SET", "--position", "depth", "--scale", "100", "--meta-out", "t.json"},
                    dir.path())
                .exit_code,
            0);
  const auto run = cmndata({"diagram", "T.SET", "--meta", "t.json", "-o", "t.svg"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto groups = groups_of(testkit::read_file(dir.file("t.svg")));
  EXPECT_EQ(groups.count("Pinus_sylvestris"), 1u);
  EXPECT_EQ(groups.count("Betula"), 1u);
  // The positions are the depths times 100: the depth axis is in the table's units again.
  const auto by_y = groups_of(testkit::read_file(dir.file("t.svg")), true);
  // The largest number on the axis tells the units: drawn in positions it would run into the
  // hundreds, in depths it ends at 5 or at the last tick before it. The axis title is passed over,
  // being no number.
  double deepest = 0;
  for (const auto& [y, text] : by_y.at("depth_axis").axis_texts) {
    if (text != "Depth") deepest = std::max(deepest, std::strtod(text.c_str(), nullptr));
  }
  EXPECT_GE(deepest, 4);
  EXPECT_LE(deepest, 5);
  const auto plain = cmndata({"diagram", "T.SET", "-o", "plain.svg"}, dir.path());
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  // Without the descriptor only the first eight characters of the name are left, "Pinus sy", hence
  // this id.
  EXPECT_EQ(groups_of(testkit::read_file(dir.file("plain.svg"))).count("Pinus_sy"), 1u);
}

// The labels of an SVG's strips, in order.
std::vector<std::string> labels_of(const std::string& svg) {
  // Reads the elements that groups_of passes over. The search text includes the class, so class
  // has to be the first attribute of the text element.
  std::vector<std::string> labels;
  for (std::size_t at = svg.find("<text class=\"label\""); at != std::string::npos;
       at = svg.find("<text class=\"label\"", at + 1)) {
    const std::size_t from = svg.find('>', at) + 1;
    labels.push_back(svg.substr(from, svg.find('<', from) - from));
  }
  return labels;
}

struct UnitCase {
  const char* what;
  std::vector<std::string> args;
  // The field must match import's output byte for byte, blanks included, because it is found by
  // plain search and replaced whole.
  std::string field, edited;  // a field of import's descriptor, and what it is made
  std::vector<std::string> labels;
  const char* said;  // the refusal; nothing: drawn
};

// A unit the descriptor gives a field follows the column's name on its
// strip, whichever road the table comes by; a name that says it already
// is not told it twice.
TEST(CmndataDiagram, LabelsAStripWithTheUnitItsDescriptorGives) {
  // The raw strings carry the delimiter j because one of the descriptors below contains a closing
  // parenthesis followed by a quote, which would end a raw string without one.
  const std::string pinus = R"j({"name": "Pinus sylvestris", "title": "Pinus sylvestris", "type": "number"})j";
  const std::string with_unit =
      R"j({"name": "Pinus sylvestris", "title": "Pinus sylvestris", "type": "number", "unit": "%"})j";
  // The same edit is tried with the data set and with the table, since each reaches the label by
  // its own path. The case whose title already holds "(%)" must come out with a single "(%)", and
  // the refusal has to name the descriptor and a line in it.
  const UnitCase cases[] = {
      {"the data set", {"T.SET"}, pinus, with_unit, {"Pinus sylvestris (%)", "Betula"}, nullptr},
      {"its table", {"t.csv"}, pinus, with_unit, {"Pinus sylvestris (%)", "Betula"}, nullptr},
      {"a unit of micrograms a gram",
       {"t.csv"},
       pinus,
       R"j({"name": "Pinus sylvestris", "type": "number", "unit": "µg g⁻¹"})j",
       {"Pinus sylvestris (µg g⁻¹)", "Betula"},
       nullptr},
      {"a title that says its unit",
       {"t.csv"},
       pinus,
       R"j({"name": "Pinus sylvestris", "title": "Pinus sylvestris (%)", "type": "number", "unit": "%"})j",
       {"Pinus sylvestris (%)", "Betula"},
       nullptr},
      {"no unit", {"T.SET"}, pinus, pinus, {"Pinus sylvestris", "Betula"}, nullptr},
      {"a unit that is no text",
       {"t.csv"},
       pinus,
       R"j({"name": "Pinus sylvestris", "type": "number", "unit": 5})j",
       {},
       "t.json:12:"},
  };
  for (const UnitCase& c : cases) {
    SCOPED_TRACE(c.what);
    testkit::TempDir dir;
    dir.write("t.csv", "depth,Pinus sylvestris,Betula\n0,1,2\n5,3,4\n");
    ASSERT_EQ(cmndata({"import", "t.csv", "-o", "T.SET", "--position", "depth", "--meta-out", "t.json"}, dir.path())
                  .exit_code,
              0);
    std::string descriptor = testkit::read_file(dir.file("t.json"));
    const std::size_t at = descriptor.find(c.field);
    // Without this stop, a field not found would reach replace with npos, which throws, and the
    // descriptor would not be shown.
    ASSERT_NE(at, std::string::npos) << descriptor;
    dir.write("t.json", descriptor.replace(at, c.field.size(), c.edited));
    std::vector<std::string> args = {"diagram", "--meta", "t.json", "-o", "t.svg", "--depth", "depth"};
    // The data set is drawn without --depth. The two pops remove the option and its value, so they
    // must stay the last two arguments until this point, and the case's own arguments can be added
    // only afterwards.
    if (c.args[0] == "T.SET") args.pop_back(), args.pop_back();
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = cmndata(args, dir.path());
    if (c.said) {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
      EXPECT_FALSE(fs::exists(dir.file("t.svg")));
      // A refusal leaves no drawing, so there are no labels to compare.
      continue;
    }
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The whole list is compared, so a missing, extra or misplaced label fails as well as a wrong
    // one.
    EXPECT_EQ(labels_of(testkit::read_file(dir.file("t.svg"))), c.labels);
  }
}

// A data set's cells of the qualifier --gaps names cut its curves, as
// empty cells do; without --gaps they are values.
TEST(CmndataDiagram, AQualifierAskedForIsAGap) {
  testkit::TempDir dir;
  testkit::DataSetWriter w;
  w.record(testkit::header_record(5, 1, {"WATER"}));
  for (int r = 0; r < 5; ++r) {
    const std::string depth = std::to_string(r * 10);
    // The depth is right-aligned in characters 5 to 8 of the identifier, as in "BH01  30CORE A01".
    // It may have at most four digits, or the subtraction would wrap round. Only the third row, at
    // depth 20, gets the qualifier N.
    w.record(testkit::RowRecord("BH01" + std::string(4 - depth.size(), ' ') + depth + "CORE A01")
                 .value(static_cast<float>(r), r == 2 ? 'N' : ' ')
                 .bytes());
  }
  dir.write("GAPS.SET", w.final_mark().str());
  for (const bool gaps : {false, true}) {
    SCOPED_TRACE(gaps ? "--gaps N" : "no --gaps");
    std::vector<std::string> args = {"diagram", "GAPS.SET", "-o", "g.svg"};
    if (gaps) args.insert(args.end(), {"--gaps", "N"});
    const auto run = cmndata(args, dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // With --gaps N the third of the five rows drops out and leaves the curves of rows 1 to 2 and
    // 4 to 5. Without it the same cell is an ordinary value, and one curve runs through all five.
    EXPECT_EQ(groups_of(testkit::read_file(dir.file("g.svg"))).at("WATER").curves.size(), gaps ? 2u : 1u);
  }
}

}  // namespace
