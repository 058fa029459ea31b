// Expected texts are what Go's encoding/json writes for the Go twins of the
// records in records.h.
#include <string>

#include <gtest/gtest.h>

#include "json/json.h"
#include "records.h"

namespace tarnholt::json {
namespace testing {

// A value whose encoding can fail, like a token that cannot be protected.
struct Secret {
    std::string plain;
};

// The one member whose codec can fail sits between two plain ones, so a test can put it first,
// last or in the middle of a document and see which neighbours were reached.
struct Account {
    std::string a_name;
    Secret token;
    std::int64_t z_count = 0;
    static constexpr auto JsonFields() {
        return std::make_tuple(Field("a_name", &Account::a_name),
                               Field("token", &Account::token, kOmitEmpty),
                               Field("z_count", &Account::z_count));
    }
};

// A type that cannot be edited to add JsonFields().
struct Foreign {
    int x = 0;
    std::string y;
};

}  // namespace testing

// This must stand in the same namespace as the primary template, which is why the testing
// namespace is closed first, and before the first Marshal or Unmarshal of a Foreign, since a
// specialisation declared after its implicit instantiation is ill-formed.
template <>
struct Fields<testing::Foreign> {
    static constexpr auto value = std::make_tuple(Field("x", &testing::Foreign::x),
                                                  Field("y", &testing::Foreign::y, kOmitEmpty));
};

template <>
struct Codec<testing::Secret> {
    // The check comes before anything is written for the token. The error returned here becomes
    // the result of the whole Marshal call, message unchanged.
    static Status Write(Writer& w, const testing::Secret& s) {
        if (s.plain.find('\n') != std::string::npos)
            return Fail("protect token: line break in token");
        w.String("enc:" + s.plain);
        return {};
    }
    static Status Read(const Value& j, testing::Secret& out, ReadContext& ctx) {
        // A wrong kind is reported through ctx and the codec still returns success, so it does not
        // end the decode itself. The Fail further down does end it.
        if (!j.IsString()) {
            ctx.TypeMismatch(j, "Secret");
            return {};
        }
        const std::string text = j.String();
        if (!text.starts_with("enc:"))
            return Fail("unprotect token: not protected", ErrorKind::kInvalid);
        // The prefix "enc:" is four characters long, so "enc:t0k" leaves "t0k". On the failing
        // paths above, out is not assigned and keeps its earlier value.
        out.plain = text.substr(4);
        return {};
    }
    // Consulted for members declared with kOmitEmpty: an empty plain text drops the token member
    // instead of writing "enc:".
    static bool IsEmpty(const testing::Secret& s) { return s.plain.empty(); }
};

namespace {

using testing::Account;
using testing::Mod;
using testing::Profile;

// Gives each member a non-empty value, so kOmitEmpty drops nothing at the top level. The one
// omission is the empty version of the second Mod.
Profile FullProfile() {
    Profile p;
    p.name = "full";
    p.memory = 4096;
    p.full_screen = true;
    p.scale = 1.25;
    // Inserted out of order. std::map sorts by byte value, and upper case precedes lower case in
    // ASCII, so the written order is Zeta, alpha, vsync.
    p.switches = {{"vsync", true}, {"Zeta", false}, {"alpha", true}};
    p.ports = {{"b", 2}, {"a", 1}};
    p.args = {"-Xmx", "x y"};
    p.mods = {Mod{"optifine", "1.2"}, Mod{"bare", ""}};
    p.tags = {"a"};
    p.token = "s3cr&t";
    p.last_played = 1700000000;
    p.win = {854, 480};
    // The uneven spacing and the bare <&> are there to be rewritten. Marshal drops the spacing and
    // escapes the three characters, but keeps 2.50 as spelled and the members in the order k, e,
    // l.
    p.extra = Raw(R"( { "k" : [1, 2.50, {"x":"<&>"}], "e": {} , "l":[] } )");
    return p;
}

// Covers the different ways of being empty: a default List gives null, an empty List, vector or
// map gives [] or {}, an absent optional gives null, and kOmitEmpty leaves the member out.
TEST(JsonMarshal, EmptyRecordOmitsEmptyMembersAndKeepsNilApart) {
    Profile p;
    p.name = "main <dev>";
    // Set by hand because a default List is nil. The mods member stays nil, so the two lists show
    // null and [] side by side in one text.
    p.tags = List<std::string>::MakeEmpty();
    EXPECT_EQ(
        *MarshalIndent(p),
        "{\n\t\"name\": \"main \\u003cdev\\u003e\",\n\t\"full_screen\": false,\n\t\"ports\": {},\n"
        "\t\"args\": [],\n\t\"mods\": null,\n\t\"tags\": [],\n\t\"token\": null,\n"
        "\t\"window\": {\n\t\t\"width\": 0,\n\t\t\"height\": 0\n\t}\n}");
    EXPECT_EQ(
        *Marshal(p),
        R"({"name":"main \u003cdev\u003e","full_screen":false,"ports":{},"args":[],"mods":null,"tags":[],)"
        R"("token":null,"window":{"width":0,"height":0}})");

    // A present optional is not empty even when it holds zero (a non-nil pointer in Go).
    p.last_played = 0;
    EXPECT_NE(Marshal(p)->find(R"("last_played":0,)"), std::string::npos);
}

// The indented and compact forms must differ in whitespace alone. Empty containers stay closed up
// as {} and [] even when indenting, also inside the Raw member.
TEST(JsonMarshal, FullRecordMatchesGo) {
    Profile p = FullProfile();
    EXPECT_EQ(
        *MarshalIndent(p),
        "{\n\t\"name\": \"full\",\n\t\"memory\": 4096,\n\t\"full_screen\": true,\n\t\"scale\": "
        "1.25,\n"
        "\t\"switches\": {\n\t\t\"Zeta\": false,\n\t\t\"alpha\": true,\n\t\t\"vsync\": true\n\t},\n"
        "\t\"ports\": {\n\t\t\"a\": 1,\n\t\t\"b\": 2\n\t},\n\t\"args\": [\n\t\t\"-Xmx\",\n\t\t\"x "
        "y\"\n\t],\n"
        "\t\"mods\": [\n\t\t{\n\t\t\t\"name\": \"optifine\",\n\t\t\t\"version\": \"1.2\"\n\t\t},\n"
        "\t\t{\n\t\t\t\"name\": \"bare\"\n\t\t}\n\t],\n\t\"tags\": [\n\t\t\"a\"\n\t],\n"
        "\t\"token\": \"s3cr\\u0026t\",\n\t\"last_played\": 1700000000,\n"
        "\t\"window\": {\n\t\t\"width\": 854,\n\t\t\"height\": 480\n\t},\n"
        "\t\"extra\": {\n\t\t\"k\": [\n\t\t\t1,\n\t\t\t2.50,\n\t\t\t{\n\t\t\t\t\"x\": "
        "\"\\u003c\\u0026\\u003e\"\n"
        "\t\t\t}\n\t\t],\n\t\t\"e\": {},\n\t\t\"l\": []\n\t}\n}");
    EXPECT_EQ(
        *Marshal(p),
        R"({"name":"full","memory":4096,"full_screen":true,"scale":1.25,)"
        R"("switches":{"Zeta":false,"alpha":true,"vsync":true},"ports":{"a":1,"b":2},"args":["-Xmx","x y"],)"
        R"("mods":[{"name":"optifine","version":"1.2"},{"name":"bare"}],"tags":["a"],"token":"s3cr\u0026t",)"
        R"("last_played":1700000000,"window":{"width":854,"height":480},)"
        R"("extra":{"k":[1,2.50,{"x":"\u003c\u0026\u003e"}],"e":{},"l":[]}})");
}

// Reads back both layouts and compares twice, first the records and then the text of a second
// Marshal, so a value that is lost or changes its spelling shows up.
TEST(JsonMarshal, RoundTripsThroughUnmarshal) {
    const Profile p = FullProfile();
    for (bool indent : {false, true}) {
        auto text = indent ? MarshalIndent(p) : Marshal(p);
        ASSERT_TRUE(text);
        Profile back;
        ASSERT_TRUE(Unmarshal(*text, back)) << *text;
        // Raw keeps the text as it was read, which is the written form.
        EXPECT_EQ(*Marshal(back.extra),
                  R"({"k":[1,2.50,{"x":"\u003c\u0026\u003e"}],"e":{},"l":[]})");
        // At this point back.extra holds the rewritten text and p.extra the original one with its
        // spaces. Putting the original back lets the comparison below judge the other members.
        back.extra = p.extra;
        EXPECT_EQ(back, p);
        EXPECT_EQ(indent ? *MarshalIndent(back) : *Marshal(back), *text);
    }
    // A default Profile writes "mods":null, and reading that must turn the list already in back
    // into nil, not just leave it alone or empty it.
    Profile nil;
    Profile back;
    back.mods = {Mod{"stale", ""}};
    ASSERT_TRUE(Unmarshal(*Marshal(nil), back));
    EXPECT_TRUE(back.mods.IsNil());
    EXPECT_EQ(back, nil);
}

TEST(JsonMarshal, CodecWriteErrorFailsMarshal) {
    // The token holds a line break, which Codec<Secret>::Write refuses. The members around it
    // could be written, yet no partial text comes back.
    Account account{"me", {"one\ntwo"}, 3};
    for (auto out : {Marshal(account), MarshalIndent(account)}) {
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().Message(), "protect token: line break in token");
    }
    account.token.plain = "abc";
    EXPECT_EQ(*Marshal(account), R"({"a_name":"me","token":"enc:abc","z_count":3})");
    account.token.plain.clear();  // IsEmpty drives OmitEmpty for custom codecs
    EXPECT_EQ(*Marshal(account), R"({"a_name":"me","z_count":3})");
}

TEST(JsonMarshal, CodecReadErrorAbortsDecodeKeepingEarlierValues) {
    Account account;
    // The text "plain" lacks the "enc:" prefix, so Read returns an error at the second member and
    // decoding stops there.
    auto st = Unmarshal(R"({"z_count": 5, "token": "plain", "a_name": "x"})", account);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), "unprotect token: not protected");
    EXPECT_TRUE(st.error().Is(ErrorKind::kInvalid));
    // Members are decoded in document order: z_count came before the
    // failure, a_name after it.
    EXPECT_EQ(account.z_count, 5);
    EXPECT_EQ(account.a_name, "");

    ASSERT_TRUE(Unmarshal(R"({"token": "enc:t0k", "z_count": 5})", account));
    EXPECT_EQ(account.token.plain, "t0k");
    EXPECT_EQ(account.z_count, 5);
}

// An empty y is omitted on writing. On reading, the key "Y" reaches y because names match without
// regard to case, and x, which the text does not mention, keeps its 3.
TEST(JsonMarshal, FieldsSpecialisationDeclaresAForeignType) {
    testing::Foreign foreign{3, ""};
    EXPECT_EQ(*Marshal(foreign), R"({"x":3})");
    ASSERT_TRUE(Unmarshal(R"({"Y":"b"})", foreign));
    EXPECT_EQ(foreign.x, 3);
    EXPECT_EQ(foreign.y, "b");
}

}  // namespace
}  // namespace tarnholt::json
