// The decoder's checks of a body's field types, its unknown fields, and Go's
// base64 of []byte fields, each with the texts the API server answers.
#include <gtest/gtest.h>

#include "schema.hpp"

namespace kube {
namespace schema_cases {

TEST(Schema, TypeErrorsNameTheGoStructField) {
  struct Case {
    const char* kind;
    const char* body;
    // An empty text means that the body decodes without a type error.
    const char* error;
  };
  // The struct named is the innermost one that holds the field, and the path after it runs from
  // the root in JSON names, without list indexes or map keys: a bad label "a" is reported at
  // metadata.labels. A number that does not fit an integer field is quoted, as 1.5 is; otherwise
  // just the JSON type is named. targetPort takes a number or a string, so only the bool fails. In
  // "not base64!" byte 3 is the first space.
  const Case cases[] = {
      {"ConfigMap", R"({"metadata":{"name":5}})",
       "json: cannot unmarshal number into Go struct field ObjectMeta.metadata.name of type string"},
      {"ConfigMap", R"({"metadata":{"labels":{"a":1}}})",
       "json: cannot unmarshal number into Go struct field ObjectMeta.metadata.labels of type string"},
      {"ConfigMap", R"({"data":["x"]})", "json: cannot unmarshal array into Go struct field ConfigMap.data of type map[string]string"},
      {"ConfigMap", R"({"immutable":"yes"})", "json: cannot unmarshal string into Go struct field ConfigMap.immutable of type bool"},
      {"Deployment", R"({"spec":{"replicas":"two"}})",
       "json: cannot unmarshal string into Go struct field DeploymentSpec.spec.replicas of type int32"},
      {"Deployment", R"({"spec":{"replicas":1.5}})",
       "json: cannot unmarshal number 1.5 into Go struct field DeploymentSpec.spec.replicas of type int32"},
      {"Deployment", R"({"spec":{"template":{"spec":{"containers":[{"name":"c","image":7}]}}}})",
       "json: cannot unmarshal number into Go struct field Container.spec.template.spec.containers.image of type string"},
      {"Pod", R"({"spec":{"containers":{"name":"c"}}})",
       "json: cannot unmarshal object into Go struct field PodSpec.spec.containers of type []v1.Container"},
      {"Pod", R"({"spec":"none"})", "json: cannot unmarshal string into Go struct field Pod.spec of type v1.PodSpec"},
      {"Pod", R"({"spec":{"containers":[{"ports":[{"containerPort":"80"}]}]}})",
       "json: cannot unmarshal string into Go struct field ContainerPort.spec.containers.ports.containerPort of type int32"},
      {"Service", R"({"spec":{"ports":[{"port":80,"targetPort":"http"}]}})", ""},
      {"Service", R"({"spec":{"ports":[{"port":80,"targetPort":true}]}})",
       "json: cannot unmarshal bool into Go struct field ServicePort.spec.ports.targetPort of type intstr.IntOrString"},
      {"Secret", R"({"data":{"a":"bm90IGJhc2U2NA=="}})", ""},
      {"Secret", R"({"data":{"a":"not base64!"}})", "illegal base64 data at input byte 3"},
      // A null is a zero value, never a type error.
      {"Pod", R"({"metadata":{"name":null},"spec":{"containers":null}})", ""},
  };
  // The schema is dereferenced at once, so a kind added to the table must be one that schema_named
  // knows.
  for (const auto& c : cases)
    EXPECT_EQ(check_decoding(json::parse(c.body), *schema_named(c.kind)).type_error, c.error) << c.body;
}

TEST(Schema, UnknownFieldsOfCompleteStructsAreFoundAndDropped) {
  // Three unknown fields at different depths, mixed with content under resources, volumes and
  // status that is not checked and so must not be reported.
  json pod = json::parse(R"({"apiVersion":"v1","kind":"Pod","metadata":{"name":"p","nme":"typo"},"extra":1,
    "spec":{"containers":[{"name":"c","image":"i","foo":1,"resources":{"anything":"goes"}}],"volumes":[{"any":1}]},
    "status":{"whatever":true}})");
  auto problems = check_decoding(pod, *schema_named("Pod"));
  EXPECT_EQ(problems.type_error, "");
  // Unlike the paths in type errors, these carry list indexes. The order is that of the fields in
  // the body.
  EXPECT_EQ(problems.unknown, (std::vector<std::string>{"metadata.nme", "extra", "spec.containers[0].foo"}));
  // Edits the pod in place, so it comes after the check, which needs the unknown fields still
  // there to find them.
  drop_unknown(pod, *schema_named("Pod"));
  EXPECT_FALSE(pod["metadata"].contains("nme"));
  EXPECT_FALSE(pod.contains("extra"));
  EXPECT_FALSE(pod["spec"]["containers"][0].contains("foo"));
  // What is open stays as it was sent.
  EXPECT_EQ(pod["spec"]["containers"][0]["resources"]["anything"], "goes");
  EXPECT_EQ(pod["status"]["whatever"], true);
}

TEST(Schema, Base64AsGoDecodesIt) {
  struct Case {
    const char* text;
    const char* error;  // "" when valid
  };
  // Line breaks are skipped, so the two groups around \n are valid. A last group that is too short
  // is reported at its start: YWJjZA fails at 4, where ZA begins. A bad character is reported
  // where it stands, 2 in YW!j. Misplaced padding points at the first = sign, 1 in Y=== and 2 in
  // YQ=x, and text after complete padding at its first byte, 4 in YQ==YQ==.
  const Case cases[] = {
      {"", ""},
      {"YQ==", ""},
      {"YWI=", ""},
      {"YWJj", ""},
      {"YWJj\nZGVm", ""},
      {"YQ", "illegal base64 data at input byte 0"},
      {"YWJjZA", "illegal base64 data at input byte 4"},
      {"YW!j", "illegal base64 data at input byte 2"},
      {"Y===", "illegal base64 data at input byte 1"},
      {"YQ=x", "illegal base64 data at input byte 2"},
      {"YQ==YQ==", "illegal base64 data at input byte 4"},
      {"YWI", "illegal base64 data at input byte 0"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so that a text left by a failing row cannot reach the next one.
    std::string error;
    bool ok = valid_base64(c.text, error);
    // An empty expected text starts with the terminating zero, so !*c.error is true exactly for
    // the valid rows.
    EXPECT_EQ(ok, !*c.error) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace schema_cases
}  // namespace kube
