// The stand-in's patch forms against what the API server makes of the same patches.
#include <gtest/gtest.h>

#include "patch.hpp"

namespace kube {
namespace patch_cases {

// Parsing happens inside the test body, so the tables can hold plain text that reads like the
// requests themselves.
json j(const char* text) { return json::parse(text); }

// One row for both merge forms: the patch is applied to target and the result must equal want. All
// three are JSON text.
struct PatchCase {
  const char* what;
  const char* target;
  const char* patch;
  const char* want;
};

// gtest finds this through the argument's namespace, so it must stay beside PatchCase. Without it
// a failing case would be listed as the raw bytes of its pointers.
inline void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.what; }

class MergePatch : public ::testing::TestWithParam<PatchCase> {};

TEST_P(MergePatch, GivesWhatRfc7386Gives) {
  json target = j(GetParam().target);
  // The target is changed in place, so the document compared below is the one passed in here.
  merge_patch(target, j(GetParam().patch));
  EXPECT_EQ(target, j(GetParam().want)) << GetParam().what << ": " << target.dump();
}

// A null in the patch means removal and is not a value to store. In the first case the null for a
// goes at the top and the one for c inside b, which leaves {"b":{"d":3}}. The same holds where the
// target has no such object yet: x is built with z alone, and y does not turn up as a null. Lists
// have no merging here, so [1,2,3] patched with [4] is [4].
INSTANTIATE_TEST_SUITE_P(
    Cases, MergePatch,
    ::testing::Values(
        PatchCase{"a null removes a key, deep ones too", R"({"a":1,"b":{"c":2,"d":3}})", R"({"a":null,"b":{"c":null}})",
                  R"({"b":{"d":3}})"},
        PatchCase{"lists are replaced whole", R"({"l":[1,2,3]})", R"({"l":[4]})", R"({"l":[4]})"},
        PatchCase{"a new object is built, its nulls dropped", R"({})", R"({"x":{"y":null,"z":1}})", R"({"x":{"z":1}})"},
        PatchCase{"a scalar replaces an object", R"({"a":{"b":1}})", R"({"a":"s"})", R"({"a":"s"})"},
        PatchCase{"removing what is not there changes nothing", R"({"a":1})", R"({"b":null})", R"({"a":1})"}));

class StrategicMergePatch : public ::testing::TestWithParam<PatchCase> {};

// The function gets no kind or schema, only the two documents, so how a list merges has to be
// worked out from the field's name and its items.
TEST_P(StrategicMergePatch, GivesWhatTheApiServerGives) {
  json target = j(GetParam().target);
  // As with merge_patch, the result replaces the target in place.
  strategic_merge_patch(target, j(GetParam().patch));
  EXPECT_EQ(target, j(GetParam().want)) << GetParam().what << ": " << target.dump();
}

// Items of a keyed list are matched by that key: a match is merged where it stands, a new one goes
// to the end. Lists named ports use two keys, containerPort for a container and port for a
// service, so in the service case 443 gains its name and 80 is untouched. Lists without a key,
// such as args and tolerations, are replaced, while finalizers join as a set: [a,b] with [b,c]
// gives [a,b,c]. Members starting with $ are instructions and must not be left in the result; even
// the list item that carries only "$patch":"replace" is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrategicMergePatch,
    ::testing::Values(
        PatchCase{"containers merge by name, in place",
                  R"({"containers":[{"name":"a","image":"a:1"},{"name":"b","image":"b:1"}]})",
                  R"({"containers":[{"name":"b","image":"b:2"}]})",
                  R"({"containers":[{"name":"a","image":"a:1"},{"name":"b","image":"b:2"}]})"},
        PatchCase{"a container not there is added", R"({"containers":[{"name":"a"}]})",
                  R"({"containers":[{"name":"b","image":"b:1"}]})",
                  R"({"containers":[{"name":"a"},{"name":"b","image":"b:1"}]})"},
        PatchCase{"$patch: delete takes one item out", R"({"containers":[{"name":"a"},{"name":"b"}]})",
                  R"({"containers":[{"name":"a","$patch":"delete"}]})", R"({"containers":[{"name":"b"}]})"},
        PatchCase{"$patch: replace on a list puts the patch's items in place",
                  R"({"containers":[{"name":"a","image":"x"},{"name":"b"}]})",
                  R"({"containers":[{"name":"c"},{"$patch":"replace"}]})", R"({"containers":[{"name":"c"}]})"},
        PatchCase{"a null inside an item removes that field", R"({"containers":[{"name":"a","image":"x","tty":true}]})",
                  R"({"containers":[{"name":"a","tty":null}]})", R"({"containers":[{"name":"a","image":"x"}]})"},
        PatchCase{"env merges by name, ports by containerPort",
                  R"({"env":[{"name":"A","value":"1"}],"ports":[{"containerPort":80,"name":"web"}]})",
                  R"({"env":[{"name":"B","value":"2"}],"ports":[{"containerPort":80,"protocol":"TCP"}]})",
                  R"({"env":[{"name":"A","value":"1"},{"name":"B","value":"2"}],"ports":[{"containerPort":80,"name":"web","protocol":"TCP"}]})"},
        PatchCase{"a service's ports merge by port", R"({"ports":[{"port":80,"name":"http"},{"port":443}]})",
                  R"({"ports":[{"port":443,"name":"https"}]})",
                  R"({"ports":[{"port":80,"name":"http"},{"port":443,"name":"https"}]})"},
        PatchCase{"a list without a merge key is replaced", R"({"args":["a","b"],"tolerations":[{"key":"x"}]})",
                  R"({"args":["c"],"tolerations":[{"key":"y"}]})", R"({"args":["c"],"tolerations":[{"key":"y"}]})"},
        PatchCase{"finalizers merge as a set", R"({"finalizers":["a","b"]})", R"({"finalizers":["b","c"]})",
                  R"({"finalizers":["a","b","c"]})"},
        PatchCase{"$deleteFromPrimitiveList takes values out", R"({"finalizers":["a","b","c"]})",
                  R"({"$deleteFromPrimitiveList/finalizers":["b"]})", R"({"finalizers":["a","c"]})"},
        PatchCase{"$setElementOrder puts the merged items in the order given",
                  R"({"containers":[{"name":"a"},{"name":"b"}]})",
                  R"({"$setElementOrder/containers":[{"name":"b"},{"name":"a"}],"containers":[{"name":"a","image":"x"}]})",
                  R"({"containers":[{"name":"b"},{"name":"a","image":"x"}]})"},
        PatchCase{"$retainKeys keeps only the keys named",
                  R"({"strategy":{"type":"RollingUpdate","rollingUpdate":{"maxSurge":1}}})",
                  R"({"strategy":{"$retainKeys":["type"],"type":"Recreate"}})", R"({"strategy":{"type":"Recreate"}})"},
        PatchCase{"$patch: delete on a map removes the map", R"({"metadata":{"labels":{"a":"1"},"name":"n"}})",
                  R"({"metadata":{"labels":{"$patch":"delete"}}})", R"({"metadata":{"name":"n"}})"},
        PatchCase{"conditions merge by type", R"({"conditions":[{"type":"Ready","status":"False"}]})",
                  R"({"conditions":[{"type":"Ready","status":"True"}]})",
                  R"({"conditions":[{"type":"Ready","status":"True"}]})"}));

struct JsonPatchCase {
  const char* what;
  const char* target;
  const char* ops;
  // The check for null has to come before this is parsed.
  const char* want;  // nullptr: the patch fails
};

// A second overload for the second row type, to the same end as the one for PatchCase.
inline void PrintTo(const JsonPatchCase& c, std::ostream* os) { *os << c.what; }

class JsonPatch : public ::testing::TestWithParam<JsonPatchCase> {};

TEST_P(JsonPatch, AppliesOrFailsAsRfc6902Says) {
  // Held by reference, since the parameter outlives the test body.
  const auto& c = GetParam();
  if (!c.want) {
    // A failure is reported by throwing. The type of the exception is left open, so a change of
    // type does not break these cases.
    EXPECT_ANY_THROW(json_patch(j(c.target), j(c.ops))) << c.what;
    // Leaves before the line below, which would hand the null want to the parser.
    return;
  }
  // Unlike the two merge functions, json_patch hands back the patched document, so its return
  // value is what gets compared.
  EXPECT_EQ(json_patch(j(c.target), j(c.ops)), j(c.want)) << c.what;
}

// Operations run in order, each on the result of the one before. In the failing test case /a is
// already 2 when the test asks for 1, so the patch throws. In the last case the copy must come
// first: it reads /a/x, which is gone once the move has taken /a to /c. Removing /l/0 from [1,2]
// shifts the rest down and leaves [2]. A key that holds a slash is written with ~1, so a~1b names
// the one label a/b, not a path two levels deep.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonPatch,
    ::testing::Values(
        JsonPatchCase{"add, replace and remove", R"({"a":1,"l":[1,2]})",
                      R"([{"op":"add","path":"/b","value":2},{"op":"replace","path":"/a","value":3},{"op":"remove","path":"/l/0"}])",
                      R"({"a":3,"l":[2],"b":2})"},
        JsonPatchCase{"add at the end of a list with -", R"({"l":[1]})", R"([{"op":"add","path":"/l/-","value":2}])",
                      R"({"l":[1,2]})"},
        JsonPatchCase{"~1 in a path is a slash", R"({"metadata":{"labels":{"a/b":"1"}}})",
                      R"([{"op":"remove","path":"/metadata/labels/a~1b"}])", R"({"metadata":{"labels":{}}})"},
        JsonPatchCase{"a failed test leaves it all undone", R"({"a":1})",
                      R"([{"op":"replace","path":"/a","value":2},{"op":"test","path":"/a","value":1}])", nullptr},
        JsonPatchCase{"removing what is not there fails", R"({"a":1})", R"([{"op":"remove","path":"/b"}])", nullptr},
        JsonPatchCase{"move and copy", R"({"a":{"x":1},"b":{}})",
                      R"([{"op":"copy","from":"/a/x","path":"/b/y"},{"op":"move","from":"/a","path":"/c"}])",
                      R"({"b":{"y":1},"c":{"x":1}})"}));

}  // namespace patch_cases
}  // namespace kube
