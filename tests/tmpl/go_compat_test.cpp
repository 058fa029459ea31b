// Tables of templates with the output or error text Go's text/template gives
// for them: expectations checked against Go's text/template (Go 1.19) with the
// same data and functions (fixtures.h). Errors must match in full.
#include <gtest/gtest.h>

#include <span>

#include "fixtures.h"

namespace tarnholt::tmpl {
namespace {

using testing::DataFor;
using testing::Expand;

// The expected outcome of one row. is_error decides which half of the result the text is compared
// with, so a row that sets it wrongly fails even if its text is right.
struct Want {
    // Views a string literal, which lives for the whole run. A view made from a literal ends at
    // its first zero byte, so rows write a NUL as a template escape and leave the decoding to the
    // template lexer.
    std::string_view text;  // output, or the whole error text
    bool is_error;
};

// Templates sit in C++ literals, so a backslash meant for the template is doubled: "\\n" in a row
// reaches the lexer as a backslash and an n, while "\n" is a real line break and moves the line
// number in error texts.
struct Case {
    std::string_view text;
    // Anything but "" and "@rec" must be valid JSON, since DataFor throws on text that does not
    // parse. The JSON text null gives nil as well, the same as "".
    std::string_view data;  // JSON, "@rec" for the record fixture, "" for nil
    Want want;
};

// Sends the rows one by one through Expand, which parses under the name "t" with TestFuncs and
// then executes; that name is why the error texts begin with "template: t:". Parse and execution
// errors come back by the same route, so a row tells them apart only by its wording. An ASSERT
// leaves this function at once: a row with the wrong kind of outcome ends its table, while a mere
// difference in text lets the later rows run.
void RunTable(std::span<const Case> cases) {
    for (const Case& c : cases) {
        // Adds the row's template and data to a failure, since the failing line is the same for
        // all rows. The leading :: is needed: inside tarnholt::tmpl a plain testing finds the
        // fixtures' namespace before GoogleTest's.
        SCOPED_TRACE(::testing::Message() << "template: " << c.text << "  data: " << c.data);
        auto got = Expand(c.text, DataFor(c.data));
        if (c.want.is_error) {
            // *got is read only when the assertion fails, which is just when there is an output to
            // show.
            ASSERT_FALSE(got.has_value()) << "output: " << *got;
            EXPECT_EQ(got.error().Message(), c.want.text);
        } else {
            // Likewise, error() is read only on failure, when there is no output.
            ASSERT_TRUE(got.has_value()) << got.error().Message();
            EXPECT_EQ(*got, c.want.text);
        }
    }
}

// Fields, map keys, variables and parenthesised results.
TEST(GoCompat, DataAccess) {
    // Two spellings of nothing have to be kept apart. An action whose own result is nil prints
    // "<no value>", but print formats its argument and gives "<nil>", so "{{nilf}}" and "{{print
    // nilf}}" differ. A field of a missing value is missing again and not an error: .Meta.zz.q
    // finds no key zz and still prints "<no value>". Maps print sorted by key, whatever the order
    // in the JSON.
    const Case cases[] = {
        {"hello", "", {"hello", false}},
        {"{{.}}", "5", {"5", false}},
        {"{{.a}}", "{\"a\":1}", {"1", false}},
        {"{{.a.b}}", "{\"a\":{\"b\":\"x\"}}", {"x", false}},
        {"{{.missing}}", "{}", {"<no value>", false}},
        {"{{.x}}", "null", {"<no value>", false}},
        {"{{.x.y}}", "null", {"<no value>", false}},
        {"{{print .}}", "null", {"<nil>", false}},
        {"{{.}}",
         "{\"z\":1,\"a\":[true,false],\"m\":{\"x\":1.5}}",
         {"map[a:[true false] m:map[x:1.5] z:1]", false}},
        {"{{$.a}}", "{\"a\":2}", {"2", false}},
        {"{{print $}}", "7", {"7", false}},
        {"{{(.a).b}}", "{\"a\":{\"b\":9}}", {"9", false}},
        {"{{(index . 0).b}}", "[{\"b\":3}]", {"3", false}},
        {"{{(index . 0).b}}", "[null]", {"<no value>", false}},
        {"{{.Name}} {{.Count}} {{.Sub.Label}} {{.Tags}} {{.Meta}}",
         "@rec",
         {"Ada 3 in [x y] map[k:v n:1]", false}},
        {"{{.Count}} {{.On}} {{.Ratio}} {{.Tags}} {{.Nil}} {{.Sub}}",
         "@rec",
         {"3 true 0.5 [x y] <no value> {in 7}", false}},
        {"{{printf \"%+v|%v\" .Sub .Meta}}", "@rec", {"{Label:in N:7}|map[k:v n:1]", false}},
        {"{{$x := .}}{{$x.Sub.Label}}", "@rec", {"in", false}},
        {"{{.Meta.zz.q}}", "@rec", {"<no value>", false}},
        {"{{(dict \"a\" 1).a}}", "", {"1", false}},
        {"{{(nilf).x}}", "", {"<no value>", false}},
        {"{{nilf}}", "", {"<no value>", false}},
        {"{{print nilf}}", "", {"<nil>", false}},
    };
    // Parentheses change how nil behaves: (nilf).x and (index . 0).b on [null] print "<no value>",
    // while nilf.x without them is an error in ExecErrors. A record prints its values alone with
    // %v and with names under %+v, so Sub is {in 7} in one row and {Label:in N:7} in another.
    RunTable(cases);
}

// Trim markers and comments.
TEST(GoCompat, TrimAndComments) {
    // A trim marker removes white space from the neighbouring text, never from a value: in the
    // first row the blanks around the action go, but those inside the literal " b " stay, giving
    // "a b c". The marker needs a space on its inner side. Thus "{{- 3}}" trims and yields "a3 b",
    // while "{{-3}}" is the number -3 and leaves "a -3 b".
    const Case cases[] = {
        {"a {{- \" b \" -}} c", "", {"a b c", false}},
        {"{{/* c */}}x{{- /* c2 */ -}} y", "", {"xy", false}},
        {"a \n\t{{- 3}} b", "", {"a3 b", false}},
        {"a {{-3}} b", "", {"a -3 b", false}},
        {"a {{3 -}} \n b", "", {"a 3b", false}},
        {"x {{- /* multi\nline */ -}}\n y", "", {"xy", false}},
        {"{{ if\n.\n}}x{{\nend}}", "1", {"x", false}},
        {"{{- /* x */ -}}", "", {"", false}},
    };
    // Comments take the same markers and may span lines; trimming also swallows the line breaks
    // next to them, so the multi-line row gives "xy". Line breaks are allowed inside an action
    // too, as between if, its dot and the closing braces.
    RunTable(cases);
}

// If, with, range, break/continue and variable scope.
TEST(GoCompat, Control) {
    // Zero, 0.0, the empty string, an empty list, an empty map and nil count as false; the "tffff"
    // row tests a non-empty map first and then four of the empty values. An else-if is tried only
    // if the first test fails: with data 2 the first branch runs, and its line breaks are kept,
    // giving "a\n\nb\n". One variable in a range receives the element, not the index, so [5,6]
    // prints 56.
    const Case cases[] = {
        {"{{if .}}yes{{else}}no{{end}}", "0", {"no", false}},
        {"a\n{{if .}}\nb\n{{else if eq . 2}}c{{else}}d{{end}}", "2", {"a\n\nb\n", false}},
        {"{{with 0}}a{{else}}b{{end}}", "", {"b", false}},
        {"{{with .a}}{{.}}{{end}}", "{\"a\":\"w\"}", {"w", false}},
        {"{{with .x}}{{.}}{{else}}none{{end}}", "{\"x\":null}", {"none", false}},
        {"{{if and .a .b}}y{{else}}n{{end}}", "{\"a\":1}", {"n", false}},
        {"{{if .}}t{{else}}f{{end}}{{if .l}}t{{else}}f{{end}}{{if .m}}t{{else}}f{{end}}{{if "
         ".s}}t{{else}}f{{end}}{{if .z}}t{{else}}f{{end}}",
         "{\"l\":[],\"m\":{},\"s\":\"\",\"z\":0.0}",
         {"tffff", false}},
        {"{{range $i, $e := .}}{{$i}}={{$e}};{{end}}", "[\"a\",\"b\"]", {"0=a;1=b;", false}},
        {"{{range .}}{{.}}{{else}}empty{{end}}", "[]", {"empty", false}},
        {"{{range $k, $v := .}}{{$k}}:{{$v}} {{end}}", "{\"b\":2,\"a\":1}", {"a:1 b:2 ", false}},
        {"{{range $i := .}}{{$i}}{{end}}", "[5,6]", {"56", false}},
        {"{{range .}}{{if eq . 2}}{{continue}}{{end}}{{if eq . 4}}{{break}}{{end}}{{.}}{{end}}",
         "[1,2,3,4,5]",
         {"13", false}},
        {"{{range .a}}{{range .}}{{.}}{{else}}{{break}}{{end}}-{{end}}",
         "{\"a\":[[1],[],[2]]}",
         {"1--2-", false}},
        {"{{range .}}{{.}}{{end}}", "[null,1]", {"<no value>1", false}},
        {"{{range .}}a{{end}}", "null", {"", false}},
        {"{{range .x}}a{{else}}e{{end}}", "{}", {"e", false}},
        {"{{range list 1 2}}{{.}}{{end}}", "", {"12", false}},
        {"{{range $k, $v := dict \"b\" 1 \"a\" 2}}{{$k}}{{$v}}{{end}}", "", {"a2b1", false}},
        {"{{$x := 1}}{{if true}}{{$x = 2}}{{end}}{{$x}}", "", {"2", false}},
        {"{{$x := 1}}{{range .}}{{$x = .}}{{end}}{{$x}}", "[7,8]", {"8", false}},
        {"{{$x := 1}}{{$x := 2}}{{$x}}", "", {"2", false}},
        {"{{with $x := .a}}{{$x}}{{end}}", "{\"a\":2}", {"2", false}},
        {"{{if true}}{{$y := 2}}{{end}}{{$y}}",
         "",
         {"template: t:1: undefined variable \"$y\"", true}},
        {"{{range $x := .}}{{end}}{{$x}}",
         "[1]",
         {"template: t:1: undefined variable \"$x\"", true}},
    };
    // With 1 to 5 as data, continue skips 2 and break stops at 4, leaving "13". A break in the
    // else part of the inner range ends only that range, so the outer dash is still written and
    // the result is "1--2-". Assigning with = changes the outer variable, so $x ends as 8 after
    // [7,8], whereas := makes a new one that is gone after the end. Using it later is found at
    // parse time, so that error has a line but no column.
    RunTable(cases);
}

// Define, template and block.
TEST(GoCompat, Templates) {
    // Expand's own template is called "t", so defining "t" inside it competes with the main text.
    // With no other text the definition wins and prints "def"; with "main" behind it there are two
    // bodies, which is an error. An empty body does not count as a definition, so the second "a"
    // may replace the first. A template called without an argument runs with nil, hence "X<no
    // value>".
    const Case cases[] = {
        {"{{define \"x\"}}X{{.}}{{end}}{{template \"x\" 5}}|{{template \"x\"}}",
         "",
         {"X5|X<no value>", false}},
        {"{{block \"b\" .}}[{{.}}]{{end}}", "3", {"[3]", false}},
        {"{{define \"a\"}}{{end}}{{define \"a\"}}2{{end}}{{template \"a\"}}", "", {"2", false}},
        {"{{define \"t\"}}def{{end}}", "", {"def", false}},
        {"{{define \"t\"}}def{{end}}main",
         "",
         {"template: t:1: template: multiple definition of template \"t\"", true}},
        {"{{define \"s\"}}\n {{.X.Y}}{{end}}{{template \"s\" .}}",
         "{\"X\":1}",
         {"template: t:2:5: executing \"s\" at <.X.Y>: can't evaluate field Y in type interface {}",
          true}},
        {"{{template \"nope\"}}",
         "",
         {"template: t:1:11: executing \"t\" at <{{template \"nope\"}}>: template \"nope\" not "
          "defined",
          true}},
        {"{{define \"a\"}}1{{end}}{{define \"a\"}}2{{end}}",
         "",
         {"template: t:1: template: multiple definition of template \"a\"", true}},
        {"{{$x := 1}}{{define \"q\"}}{{$x}}{{end}}",
         "",
         {"template: t:1: undefined variable \"$x\"", true}},
        {"{{define x}}{{end}}", "", {"template: t:1: unexpected \"x\" in define clause", true}},
    };
    RunTable(cases);
}

// Numbers, strings and characters.
TEST(GoCompat, Literals) {
    // Integers take base prefixes, a bare leading zero for octal and underscores, so 0x1F is 31,
    // 017 is 15 and 1_000 is 1000. A character constant is a number: 'a' prints 97. Range is
    // checked in two places. 9223372036854775808, one above the largest int, still parses and
    // fails on execution with a column; 18446744073709551616, which is 2 to the 64th, already
    // fails in the parser.
    const Case cases[] = {
        {"{{print 3 -4 0x1F 0o17 017 0b101 1_000 'a' '\\n' 1e3 0x1p4}}",
         "",
         {"3 -4 31 15 15 5 1000 97 10 1000 16", false}},
        {"{{print -.5 +3 .5e1 3.}}", "", {"-0.5 3 5 3", false}},
        {"{{print 9223372036854775807 -9223372036854775808}}",
         "",
         {"9223372036854775807 -9223372036854775808", false}},
        {"{{print 9223372036854775808}}",
         "",
         {"template: t:1:8: executing \"t\" at <9223372036854775808>: 9223372036854775808 "
          "overflows int",
          true}},
        {"{{print 18446744073709551616}}",
         "",
         {"template: t:1: integer overflow: \"18446744073709551616\"", true}},
        {"{{print 08}}", "", {"template: t:1: integer overflow: \"08\"", true}},
        {"{{print 1e999}}", "", {"template: t:1: illegal number syntax: \"1e999\"", true}},
        {"{{print 0x}}", "", {"template: t:1: illegal number syntax: \"0x\"", true}},
        {"{{print 1_}}", "", {"template: t:1: illegal number syntax: \"1_\"", true}},
        {"{{print ''}}", "", {"template: t:1: invalid syntax", true}},
        {"{{print 'ab'}}", "", {"template: t:1: malformed character constant: 'ab'", true}},
        {"{{print '\\q'}}", "", {"template: t:1: invalid syntax", true}},
        {"{{print \"\\q\"}}", "", {"template: t:1: invalid syntax", true}},
        {"{{print \"a\\x41\\u00e9\\U0001F600\\101\"}}", "", {"aAé😀A", false}},
        {"{{print `raw\\n`}}", "", {"raw\\n", false}},
        {"{{print 1a}}", "", {"template: t:1: bad number syntax: \"1a\"", true}},
        {"{{print true false}}", "", {"true false", false}},
    };
    RunTable(cases);
}

// And, or, not, len, index, slice, eq, comparisons, call.
TEST(GoCompat, Builtins) {
    // The operators and and or return the operand that decided, not a bool, and leave the rest
    // unevaluated: "or 1 (fail)" gives 1 without calling fail, but "or 0 \"\" (fail)" reaches it
    // and reports its error. A piped value becomes the last argument, so "1 | and 2" means "and 2
    // 1" and gives 1. Strings are measured and indexed in bytes: "héllo" has length 6, as é takes
    // two, and index 1 of "abc" is 98.
    const Case cases[] = {
        {"{{or 0 \"\" (fail)}}",
         "",
         {"template: t:1:11: executing \"t\" at <fail>: error calling fail: boom", true}},
        {"{{or 1 (fail)}}", "", {"1", false}},
        {"{{and 1 0 (fail)}}", "", {"0", false}},
        {"{{and 1 .x.y}}",
         "{\"x\":5}",
         {"template: t:1:10: executing \"t\" at <.x.y>: can't evaluate field y in type interface "
          "{}",
          true}},
        {"{{or 1 .x.y}}", "{\"x\":5}", {"1", false}},
        {"{{and 1 2}} {{and 0 2}} {{or 0 \"\"}} {{or 0 3}} {{and nil 1}} {{or .x}}",
         "{}",
         {"2 0  3 <no value> <no value>", false}},
        {"{{1 | and 2}} {{0 | or 0}} {{0 | and 1}}", "", {"1 0 0", false}},
        {"{{and}}",
         "",
         {"template: t:1:2: executing \"t\" at <and>: wrong number of args for and: want at least "
          "1 got 0",
          true}},
        {"{{not 0}} {{not 1}} {{not \"\"}} {{not .l}} {{not nil}}",
         "{\"l\":[]}",
         {"true false true true true", false}},
        {"{{not 1 2}}",
         "",
         {"template: t:1:2: executing \"t\" at <not>: wrong number of args for not: want 1 got 2",
          true}},
        {"{{len \"héllo\"}} {{len .l}} {{len .m}}",
         "{\"l\":[1,2],\"m\":{\"a\":1}}",
         {"6 2 1", false}},
        {"{{len 3}}",
         "",
         {"template: t:1:2: executing \"t\" at <len 3>: error calling len: len of type int", true}},
        {"{{len .}}",
         "@rec",
         {"template: t:1:2: executing \"t\" at <len .>: error calling len: len of type main.Rec",
          true}},
        {"{{len .n}}",
         "{\"n\":null}",
         {"template: t:1:2: executing \"t\" at <len .n>: error calling len: len of nil pointer",
          true}},
        {"{{len .missing}}",
         "{}",
         {"template: t:1:2: executing \"t\" at <len .missing>: error calling len: reflect: call of "
          "reflect.Value.Type on zero Value",
          true}},
        {"{{index . 5}}",
         "[1,2]",
         {"template: t:1:2: executing \"t\" at <index . 5>: error calling index: index out of "
          "range: 5",
          true}},
        {"{{index . 2}}",
         "[1,2]",
         {"template: t:1:2: executing \"t\" at <index . 2>: error calling index: reflect: slice "
          "index out of range",
          true}},
        {"{{index \"abc\" 1}}", "", {"98", false}},
        {"{{index .m \"a\"}}|{{index .m \"zz\"}}", "{\"m\":{\"a\":1}}", {"1|<no value>", false}},
        {"{{index .m 1}}",
         "{\"m\":{\"a\":1}}",
         {"template: t:1:2: executing \"t\" at <index .m 1>: error calling index: value has type "
          "int; should be string",
          true}},
        {"{{index .l 1 0}}", "{\"l\":[[1],[2,3]]}", {"2", false}},
        {"{{index . 0 \"a\" 1}}", "[{\"a\":[5,6]}]", {"6", false}},
        {"{{index . -1}}",
         "[1]",
         {"template: t:1:2: executing \"t\" at <index . -1>: error calling index: index out of "
          "range: -1",
          true}},
        {"{{index . 1.5}}",
         "[1]",
         {"template: t:1:2: executing \"t\" at <index . 1.5>: error calling index: cannot index "
          "slice/array with type float64",
          true}},
        {"{{index . nil}}",
         "[1]",
         {"template: t:1:2: executing \"t\" at <index . nil>: error calling index: cannot index "
          "slice/array with nil",
          true}},
        {"{{index 5 1}}",
         "",
         {"template: t:1:2: executing \"t\" at <index 5 1>: error calling index: can't index item "
          "of type int",
          true}},
        {"{{index nil 1}}",
         "",
         {"template: t:1:2: executing \"t\" at <index nil 1>: error calling index: index of "
          "untyped nil",
          true}},
        {"{{index . 0 0}}",
         "[null]",
         {"template: t:1:2: executing \"t\" at <index . 0 0>: error calling index: index of nil "
          "pointer",
          true}},
        {"{{index .}}", "[1]", {"[1]", false}},
        {"{{slice \"abcdef\" 1 3}}", "", {"bc", false}},
        {"{{slice . 1}}", "[1,2,3]", {"[2 3]", false}},
        {"{{slice . 0 1 2}}", "[1,2,3]", {"[1]", false}},
        {"{{slice . 0 2 1}}",
         "[1,2,3]",
         {"template: t:1:2: executing \"t\" at <slice . 0 2 1>: error calling slice: invalid slice "
          "index: 2 > 1",
          true}},
        {"{{slice \"abc\" 4}}",
         "",
         {"template: t:1:2: executing \"t\" at <slice \"abc\" 4>: error calling slice: index out "
          "of range: 4",
          true}},
        {"{{slice \"abc\" 2 1}}",
         "",
         {"template: t:1:2: executing \"t\" at <slice \"abc\" 2 1>: error calling slice: invalid "
          "slice index: 2 > 1",
          true}},
        {"{{slice \"abc\" 0 1 2}}",
         "",
         {"template: t:1:2: executing \"t\" at <slice \"abc\" 0 1 2>: error calling slice: cannot "
          "3-index slice a string",
          true}},
        {"{{slice . 1 2 3 4}}",
         "[1,2,3]",
         {"template: t:1:2: executing \"t\" at <slice . 1 2 3 4>: error calling slice: too many "
          "slice indexes: 4",
          true}},
        {"{{slice 5}}",
         "",
         {"template: t:1:2: executing \"t\" at <slice 5>: error calling slice: can't slice item of "
          "type int",
          true}},
        {"{{slice nil}}",
         "",
         {"template: t:1:2: executing \"t\" at <slice nil>: error calling slice: slice of untyped "
          "nil",
          true}},
        {"{{eq 1 2 3 1}}", "", {"true", false}},
        {"{{eq 1 2 3}}", "", {"false", false}},
        {"{{eq 1 \"a\"}}",
         "",
         {"template: t:1:2: executing \"t\" at <eq 1 \"a\">: error calling eq: incompatible types "
          "for comparison",
          true}},
        {"{{eq .a .b}}", "{\"a\":null}", {"true", false}},
        {"{{eq .a 1}}", "{}", {"false", false}},
        {"{{eq nil nil}}", "", {"true", false}},
        {"{{eq 1}}",
         "",
         {"template: t:1:2: executing \"t\" at <eq 1>: error calling eq: missing argument for "
          "comparison",
          true}},
        {"{{eq .l .l}}",
         "{\"l\":[1]}",
         {"template: t:1:2: executing \"t\" at <eq .l .l>: error calling eq: non-comparable type "
          "[%!s(int=1)]: []interface {}",
          true}},
        {"{{eq .l .m}}",
         "{\"l\":[1],\"m\":{}}",
         {"template: t:1:2: executing \"t\" at <eq .l .m>: error calling eq: non-comparable types "
          "[%!s(int=1)]: []interface {}, map[string]interface {}: map[]",
          true}},
        {"{{eq .Sub .Sub}}", "@rec", {"true", false}},
        {"{{eq (index \"a\" 0) 97}}", "", {"true", false}},
        {"{{ne 1 2}}", "", {"true", false}},
        {"{{ne 1 2 3}}",
         "",
         {"template: t:1:2: executing \"t\" at <ne>: wrong number of args for ne: want 2 got 3",
          true}},
        {"{{lt 1 2}} {{le 2 2}} {{gt 3 2}} {{ge 1 2}} {{lt \"a\" \"b\"}} {{gt 1.5 1.2}}",
         "",
         {"true true true false true true", false}},
        {"{{lt 1 2.0}}",
         "",
         {"template: t:1:2: executing \"t\" at <lt 1 2.0>: error calling lt: incompatible types "
          "for comparison",
          true}},
        {"{{lt true false}}",
         "",
         {"template: t:1:2: executing \"t\" at <lt true false>: error calling lt: invalid type for "
          "comparison",
          true}},
        {"{{lt nil 1}}",
         "",
         {"template: t:1:2: executing \"t\" at <lt nil 1>: error calling lt: invalid type for "
          "comparison",
          true}},
        {"{{lt -1 (index \"a\" 0)}}", "", {"true", false}},
        {"{{eq .x .y}}",
         "{\"x\":1,\"y\":1.0}",
         {"template: t:1:2: executing \"t\" at <eq .x .y>: error calling eq: incompatible types "
          "for comparison",
          true}},
        {"{{call .Fn 1 2}}", "@rec", {"2 args", false}},
        {"{{call (adder) 1 2 3}}", "", {"6", false}},
        {"{{call (adder) 1 \"a\"}}",
         "",
         {"template: t:1:2: executing \"t\" at <call (adder) 1 \"a\">: error calling call: not an "
          "int: a",
          true}},
        {"{{call nil}}",
         "",
         {"template: t:1:2: executing \"t\" at <call nil>: error calling call: call of nil", true}},
        {"{{call 1}}",
         "",
         {"template: t:1:2: executing \"t\" at <call 1>: error calling call: non-function of type "
          "int",
          true}},
        {"{{call .x}}",
         "{}",
         {"template: t:1:2: executing \"t\" at <call .x>: error calling call: call of nil", true}},
        {"{{fail}}",
         "",
         {"template: t:1:2: executing \"t\" at <fail>: error calling fail: boom", true}},
        {"{{upper \"abc\"}}", "", {"ABC", false}},
        {"{{\"a\" | upper}}", "", {"A", false}},
        {"{{upper 1}}",
         "",
         {"template: t:1:2: executing \"t\" at <upper 1>: error calling upper: upper wants a "
          "string",
          true}},
    };
    // The first operand of eq is compared with each of the others, and one match is enough, so "eq
    // 1 2 3 1" is true. An int and a float never compare, not even 1 and 1.0, but a byte from a
    // string and an int do, by value. The node in the message shows how far a call got: a wrong
    // argument count names just the function, as in <ne>, while an error from the running function
    // shows the whole call, as in <eq 1>.
    RunTable(cases);
}

// Html, js and urlquery.
TEST(GoCompat, Escapers) {
    const Case cases[] = {
        {"{{html \"<a href='x'>&\\\"\"}}", "", {"&lt;a href=&#39;x&#39;&gt;&amp;&#34;", false}},
        {"{{js \"a'b\\\"c<>=&\\u2028é\"}}",
         "",
         {"a\\'b\\\"c\\u003C\\u003E\\u003D\\u0026\\u2028é", false}},
        {"{{urlquery \"a b&c=d/é~\"}}", "", {"a+b%26c%3Dd%2F%C3%A9~", false}},
        {"{{js \"\\u0000\\u001f\\u007f\\u00a0\"}}",
         "",
         {"\\u0000\\u001F\x7f"
          "\\u00A0",
          false}},
        {"{{html \"\\u0000\"}}", "", {"�", false}},
        {"{{urlquery \"é ~!*'()\"}}", "", {"%C3%A9+~%21%2A%27%28%29", false}},
        {"{{html nil}} {{html .x}} {{html 1 2}} {{html \"a\" \"b\"}} {{html \"a\" 1}} {{js nil}} "
         "{{urlquery 3}}",
         "{}",
         {"&lt;no value&gt; &lt;no value&gt; 1 2 ab a1 \\u003Cno value\\u003E 3", false}},
    };
    // The js escaper keeps printable letters such as é but escapes <, >, = and &, the line
    // separator U+2028 and the no-break space; 0x7f passes through unchanged. The html escaper
    // replaces a NUL by U+FFFD. For urlquery a space becomes a plus sign, é becomes its two UTF-8
    // bytes %C3%A9, and the tilde is left alone while !*'() are encoded.
    RunTable(cases);
}

// Print, println and printf with Go's fmt rules.
TEST(GoCompat, Formatting) {
    // print puts a space between two operands only if neither is a string, which gives "1 2ab3
    // <nil> 4"; println separates all of them and ends the line. Floats switch to an exponent from
    // a million up and below 0.0001: 123456.0 prints plainly, 1234567.0 as 1.234567e+06 and
    // 0.00001 as 1e-05. A mistake in a format is not an error: it is written into the output, so
    // those rows have is_error false.
    const Case cases[] = {
        {"{{print 1e6 123456789.0 0.00001 1.5 -0.0 100000.0}}",
         "",
         {"1e+06 1.23456789e+08 1e-05 1.5 -0 100000", false}},
        {"{{print 1.0 2.5 100.0 1e21 1e20 123456.0 1234567.0 0.0001 0.00001}}",
         "",
         {"1 2.5 100 1e+21 1e+20 123456 1.234567e+06 0.0001 1e-05", false}},
        {"{{print 1 2 \"a\" \"b\" 3 nil 4}}", "", {"1 2ab3 <nil> 4", false}},
        {"{{println 1 \"a\" nil}}", "", {"1 a <nil>\n", false}},
        {"{{print}}", "", {"", false}},
        {"{{print .}}", "[1,[2,3],{\"a\":null}]", {"[1 [2 3] map[a:<nil>]]", false}},
        {"{{printf \"%d %s %v %q\" 1 \"a\" 2.5 \"x\\n\"}}", "", {"1 a 2.5 \"x\\n\"", false}},
        {"{{printf \"%5d|%-5d|%05d|%+d|% d|%x|%X|%o|%O|%b|%#x|%#o|%#b|%c|%q|%U|%#U\" 42 42 42 42 "
         "42 255 255 8 8 5 255 8 5 65 65 9731 9731}}",
         "",
         {"   42|42   |00042|+42| 42|ff|FF|10|0o10|101|0xff|010|0b101|A|'A'|U+2603|U+2603 '☃'",
          false}},
        {"{{printf \"%.2f|%8.3f|%-8.2f|%e|%E|%g|%G|%.3g|%v|%f\" 3.14159 2.5 1.0 1234.5678 0.000012 "
         "1e21 1e-7 1234567.0 1e20 1e100}}",
         "",
         {"3.14|   2.500|1.00    "
          "|1.234568e+03|1.200000E-05|1e+21|1E-07|1.23e+06|1e+20|"
          "1000000000000000015902891109759918046836080856394528138978132755774783877217038106081346"
          "9985856815104.000000",
          false}},
        {"{{printf \"%s|%10s|%-10s|%.2s|%q|%+q|%#q|%x|%X|% x|%#x\" \"héllo\" \"ab\" \"ab\" "
         "\"héllo\" \"a\\tb\" \"é\" \"back`q\" \"hi\" \"hi\" \"hi\" \"hi\"}}",
         "",
         {"héllo|        ab|ab        |hé|\"a\\tb\"|\"\\u00e9\"|\"back`q\"|6869|6869|68 69|0x6869",
          false}},
        {"{{printf \"%t|%v|%5t|%d\" true false true true}}",
         "",
         {"true|false| true|%!d(bool=true)", false}},
        {"{{printf \"%*d|%-*d|%.*f|%*d\" 5 1 5 2 2 3.14159 \"x\" 3}}",
         "",
         {"    1|2    |3.14|%!(BADWIDTH)3", false}},
        {"{{printf \"%[2]d %[1]d|%[3]d|%[0]d|%[x]d\" 1 2}}",
         "",
         {"2 1|%!d(BADINDEX)|%!d(BADINDEX)|%!d(BADINDEX)", false}},
        {"{{printf \"%!|%|%5%|%z\" 1}}", "", {"%!!(int=1)|%!|(MISSING)%|%!z(MISSING)", false}},
        {"{{printf \"abc%\"}}", "", {"abc%!(NOVERB)", false}},
        {"{{printf \"%v %v\" nil (list 1 nil \"a\")}}", "", {"<nil> [1 <nil> a]", false}},
        {"{{printf \"%d\" (list 1 \"a\" 2.5)}}", "", {"[1 %!d(string=a) %!d(float64=2.5)]", false}},
        {"{{printf \"%s\" (dict \"a\" 1 \"b\" \"x\")}}", "", {"map[a:%!s(int=1) b:x]", false}},
        {"{{printf \"%T %T %T %T %T %T %T\" 1 \"a\" 1.5 true (list) (dict) nil}}",
         "",
         {"int string float64 bool []interface {} map[string]interface {} <nil>", false}},
        {"{{printf \"%08.3f|%+.2e|% .3f|%-08d|%x|%X\" -3.14159 12345.678 2.0 5 3.5 -1.0}}",
         "",
         {"-003.142|+1.23e+04| 2.000|5       |0x1.cp+01|-0X1P+00", false}},
        {"{{printf \"%v|%.0f|%.0f|%.1f\" 0.1 0.5 1.5 0.05}}", "", {"0.1|0|2|0.1", false}},
        {"{{printf \"%b|%x\" 1.0 1.0}}", "", {"4503599627370496p-52|0x1p+00", false}},
        {"{{printf \"%q|%c|%U\" -1 99999999 -5}}", "", {"'�'|�|U+FFFFFFFFFFFFFFFB", false}},
        {"{{printf \"%#v|%#g|%#.3g|%#e\" 1.0 1.0 2.0 3.0}}",
         "",
         {"1|1.00000|2.00|3.000000e+00", false}},
        {"{{printf \"%e|%g|%v\" 0.0 0.0 -0.0}}", "", {"0.000000e+00|0|-0", false}},
        {"{{printf \"%d\" \"x\"}}", "", {"%!d(string=x)", false}},
        {"{{printf \"%d\"}}", "", {"%!d(MISSING)", false}},
        {"{{printf \"%d\" 1 2}}", "", {"1%!(EXTRA int=2)", false}},
        {"{{printf \"%z\" 1}}", "", {"%!z(int=1)", false}},
        {"{{printf \"%5z\" 1}}", "", {"%!z(int=    1)", false}},
        {"{{printf \"%#v\" .}}",
         "{\"a\":[1,\"x\",null]}",
         {"map[string]interface {}{\"a\":[]interface {}{1, \"x\", interface {}(nil)}}", false}},
        {"{{3 | printf \"%d %d\" 1}}", "", {"1 3", false}},
    };
    // Too few arguments give "%!d(MISSING)" and too many "%!(EXTRA int=2)". A star takes its width
    // from the arguments: 5 and 1 print the 1 in five columns, and "x" as a width gives
    // "%!(BADWIDTH)" before the value is printed without one. "%5%" is a plain percent sign and
    // uses up no argument. A verb on a list goes to each element, so only the unsuitable ones are
    // marked. With %.0f a tie goes to the even digit: 0.5 gives 0 and 1.5 gives 2.
    RunTable(cases);
}

// Parse errors as Go words them, with line numbers.
TEST(GoCompat, ParseErrors) {
    const Case cases[] = {
        {"{{ }", "", {"template: t:1: unexpected \"}\" in command", true}},
        {"{{.X", "", {"template: t:1: unclosed action", true}},
        {"{{if}}{{end}}", "", {"template: t:1: missing value for if", true}},
        {"{{end}}", "", {"template: t:1: unexpected {{end}}", true}},
        {"{{else}}", "", {"template: t:1: unexpected {{else}}", true}},
        {"{{range .}}{{break}}{{end}}x{{break}}",
         "",
         {"template: t:1: {{break}} outside {{range}}", true}},
        {"{{continue}}", "", {"template: t:1: {{continue}} outside {{range}}", true}},
        {"{{undefined}}", "", {"template: t:1: function \"undefined\" not defined", true}},
        {"{{$x}}", "", {"template: t:1: undefined variable \"$x\"", true}},
        {"{{$ := 1}}", "", {"", false}},
        {"{{if 1}}{{else if}}{{end}}", "", {"template: t:1: missing value for if", true}},
        {"{{range $i, $e, $z := .}}{{end}}",
         "",
         {"template: t:1: too many declarations in range", true}},
        {"{{range $i, 3 := .}}{{end}}",
         "",
         {"template: t:1: range can only initialize variables", true}},
        {"{{$x, $y := 1}}", "", {"template: t:1: too many declarations in command", true}},
        {"{{range .}}{{break 1}}{{end}}",
         "",
         {"template: t:1: unexpected \"1\" in {{break}}", true}},
        {"{{define \"x\"}}", "", {"template: t:1: unexpected EOF", true}},
        {"{{template}}", "", {"template: t:1: unexpected \"}}\" in template clause", true}},
        {"{{1 | 2}}", "", {"template: t:1: non executable command in pipeline stage 2", true}},
        {"{{|}}", "", {"template: t:1: unexpected \"|\" in command", true}},
        {"{{.a |}}", "", {"<no value>", false}},
        {"{{(}}", "", {"template: t:1: unclosed left paren", true}},
        {"{{)}}", "", {"template: t:1: unexpected \")\" in command", true}},
        {"{{(1}}", "", {"template: t:1: unclosed left paren", true}},
        {"{{.a.}}", "", {"template: t:1: unexpected <.> in operand", true}},
        {"{{..a}}", "", {"template: t:1: unexpected . after term \".\"", true}},
        {"{{\"x\".y}}", "", {"template: t:1: unexpected . after term \"\\\"x\\\"\"", true}},
        {"{{@}}", "", {"template: t:1: unexpected \"@\" in command", true}},
        {"{{é}}", "", {"template: t:1: function \"é\" not defined", true}},
        {"{{\"x}}", "", {"template: t:1: unterminated quoted string", true}},
        {"{{'x}}", "", {"template: t:1: unterminated character constant", true}},
        {"{{`x}}", "", {"template: t:1: unterminated raw quoted string", true}},
        {"{{/* x", "", {"template: t:1: unclosed comment", true}},
        {"{{/* x */ }}", "", {"template: t:1: comment ends before closing delimiter", true}},
        {"a {{3-}} b", "", {"template: t:1: bad number syntax: \"3-\"", true}},
        {"text {{end", "", {"template: t:1: unclosed action", true}},
        {"{{range}}", "", {"template: t:1: missing value for range", true}},
        {"x\n\n{{if 1}}\n\n{{(1}}", "", {"template: t:5: unclosed left paren", true}},
        {"{{if 1}}\nabc", "", {"template: t:2: unexpected EOF", true}},
        {"\n{{if 1\n\n}}", "", {"template: t:4: unexpected EOF", true}},
        {"{{x := 1}}", "", {"template: t:1: function \"x\" not defined", true}},
        {"{{$x := }}", "", {"template: t:1: missing value for command", true}},
        {"{{true.x}}", "", {"template: t:1: unexpected . after term \"true\"", true}},
        {"{{:}}", "", {"template: t:1: expected :=", true}},
        {"{{1 2 | 3}}", "", {"template: t:1: non executable command in pipeline stage 2", true}},
        {"{{else if 1}}", "", {"template: t:1: unexpected {{else}}", true}},
        {"{{if 1}}{{else}}{{else}}{{end}}",
         "",
         {"template: t:1: expected end; found {{else}}", true}},
        {"{{range 1}}{{else if 2}}{{end}}", "", {"template: t:1: unexpected <if> in input", true}},
        {"{{block \"z\"}}{{end}}", "", {"template: t:1: missing value for block clause", true}},
        {"{{block \"z\" 1}}{{else}}{{end}}",
         "",
         {"template: t:1: unexpected {{else}} in block clause", true}},
        {"{{if 1}}{{define \"d\"}}{{end}}{{end}}",
         "",
         {"template: t:1: unexpected <define> in command", true}},
    };
    // Two rows succeed on purpose: "{{$ := 1}}" prints nothing, and "{{.a |}}" accepts the empty
    // stage after the bar. A literal in a later pipeline stage is refused here, so "1 2 | 3"
    // reports stage 2 and never gets as far as the error "1 2" alone causes on execution. In
    // "{{3-}}" the minus has no space before it and becomes part of the number, which makes "3-"
    // bad syntax.
    RunTable(cases);
}

// Execution errors name the template, position and node.
TEST(GoCompat, ExecErrors) {
    // Lines count from one and columns from zero, in the line of the node. For a chain of fields
    // the column is that of the second dot, even if a later field fails: .Sub.N.X gives 1:6, where
    // .N starts. A value taken from a map or list is reported as interface {} whatever it holds,
    // so .a.b on 5 does not mention int, whereas a record field reports its own type, as .Sub.N.X
    // does.
    const Case cases[] = {
        {"{{.Missing}}",
         "@rec",
         {"template: t:1:2: executing \"t\" at <.Missing>: can't evaluate field Missing in type "
          "main.Rec",
          true}},
        {"{{.a.b}}",
         "{\"a\":5}",
         {"template: t:1:4: executing \"t\" at <.a.b>: can't evaluate field b in type interface {}",
          true}},
        {"line1\n{{.a.b}}",
         "{\"a\":3}",
         {"template: t:2:4: executing \"t\" at <.a.b>: can't evaluate field b in type interface {}",
          true}},
        {"x\n\n{{if 1}}\n  {{.a.b}}{{end}}",
         "{\"a\":1}",
         {"template: t:4:6: executing \"t\" at <.a.b>: can't evaluate field b in type interface {}",
          true}},
        {"{{.n.x}}",
         "{\"n\":null}",
         {"template: t:1:4: executing \"t\" at <.n.x>: nil pointer evaluating interface {}.x",
          true}},
        {"{{.Nil.X}}",
         "@rec",
         {"template: t:1:6: executing \"t\" at <.Nil.X>: nil pointer evaluating interface {}.X",
          true}},
        {"{{.Name.X}}",
         "@rec",
         {"template: t:1:7: executing \"t\" at <.Name.X>: can't evaluate field X in type string",
          true}},
        {"{{.Sub.N.X}}",
         "@rec",
         {"template: t:1:6: executing \"t\" at <.Sub.N.X>: can't evaluate field X in type int",
          true}},
        {"{{.Tags.X}}",
         "@rec",
         {"template: t:1:7: executing \"t\" at <.Tags.X>: can't evaluate field X in type "
          "[]interface {}",
          true}},
        {"{{.Meta.k.z}}",
         "@rec",
         {"template: t:1:7: executing \"t\" at <.Meta.k.z>: can't evaluate field z in type "
          "interface {}",
          true}},
        {"{{range .Tags}}{{.}}{{.x}}{{end}}",
         "@rec",
         {"template: t:1:22: executing \"t\" at <.x>: can't evaluate field x in type interface {}",
          true}},
        {"{{range .}}{{.x}}{{end}}",
         "[null]",
         {"template: t:1:13: executing \"t\" at <.x>: nil pointer evaluating interface {}.x",
          true}},
        {"{{range $e := .}}{{$e.x}}{{end}}",
         "[null]",
         {"template: t:1:21: executing \"t\" at <$e.x>: nil pointer evaluating interface {}.x",
          true}},
        {"{{nil}}", "", {"template: t:1:2: executing \"t\" at <nil>: nil is not a command", true}},
        {"{{1 2}}",
         "",
         {"template: t:1:2: executing \"t\" at <1>: can't give argument to non-function 1", true}},
        {"{{.a 1}}",
         "{\"a\":1}",
         {"template: t:1:2: executing \"t\" at <.a>: a is not a method but has arguments", true}},
        {"{{.Name 1}}",
         "@rec",
         {"template: t:1:2: executing \"t\" at <.Name>: Name has arguments but cannot be invoked "
          "as function",
          true}},
        {"{{.Fn 1}}",
         "@rec",
         {"template: t:1:2: executing \"t\" at <.Fn>: Fn has arguments but cannot be invoked as "
          "function",
          true}},
        {"{{.Fn}}",
         "@rec",
         {"template: t:1:2: executing \"t\" at <{{.Fn}}>: can't print {{.Fn}} of type "
          "func(...interface {}) (interface {}, error)",
          true}},
        {"{{1 | .x}}",
         "{\"x\":1}",
         {"template: t:1:6: executing \"t\" at <.x>: x is not a method but has arguments", true}},
        {"{{1 | $}}",
         "",
         {"template: t:1:6: executing \"t\" at <$>: can't give argument to non-function $", true}},
        {"{{printf 3}}",
         "",
         {"template: t:1:9: executing \"t\" at <3>: expected string; found 3", true}},
        {"{{printf .x}}",
         "{\"x\":1}",
         {"template: t:1:9: executing \"t\" at <.x>: wrong type for value; expected string; got "
          "int",
          true}},
        {"{{printf .x}}",
         "{}",
         {"template: t:1:9: executing \"t\" at <.x>: invalid value; expected string", true}},
        {"{{printf nil}}",
         "",
         {"template: t:1:9: executing \"t\" at <nil>: cannot assign nil to string", true}},
        {"{{len 1 2}}",
         "",
         {"template: t:1:2: executing \"t\" at <len>: wrong number of args for len: want 1 got 2",
          true}},
        {"{{not}}",
         "",
         {"template: t:1:2: executing \"t\" at <not>: wrong number of args for not: want 1 got 0",
          true}},
        {"{{ne 1}}",
         "",
         {"template: t:1:2: executing \"t\" at <ne>: wrong number of args for ne: want 2 got 1",
          true}},
        {"{{range 5}}{{end}}",
         "",
         {"template: t:1:8: executing \"t\" at <5>: range can't iterate over 5", true}},
        {"{{range .}}{{end}}",
         "\"str\"",
         {"template: t:1:8: executing \"t\" at <.>: range can't iterate over str", true}},
        {"{{range .}}{{end}}",
         "true",
         {"template: t:1:8: executing \"t\" at <.>: range can't iterate over true", true}},
        {"{{(1).X}}",
         "",
         {"template: t:1:3: executing \"t\" at <1>: can't evaluate field X in type int", true}},
        {"{{nilf.x}}",
         "",
         {"template: t:1:2: executing \"t\" at <nilf>: nil pointer evaluating interface {}.x",
          true}},
        {"{{fail 1 2}}",
         "",
         {"template: t:1:2: executing \"t\" at <fail 1 2>: error calling fail: boom", true}},
        {"{{print (fail)}}",
         "",
         {"template: t:1:9: executing \"t\" at <fail>: error calling fail: boom", true}},
        {"{{define \"s\"}}{{.X}}{{end}}\n{{template \"s\" .}}",
         "{\"X\":{\"Y\":1}}",
         {"\nmap[Y:1]", false}},
        {"{{define \"s\"}}\n  {{.X.Y}}{{end}}{{template \"s\" .}}",
         "{\"X\":1}",
         {"template: t:2:6: executing \"s\" at <.X.Y>: can't evaluate field Y in type interface {}",
          true}},
    };
    // A present null is stricter than a missing key: .n.x on a null n is a nil pointer error,
    // where a missing one would print "<no value>". A function held in a field is not called by
    // giving it arguments: ".Fn 1" fails, and the Builtins table reaches the same function through
    // call. The format of printf must be a string, with its own wording for a literal number, a
    // value of another type, a missing value and nil.
    RunTable(cases);
}

}  // namespace
}  // namespace tarnholt::tmpl
