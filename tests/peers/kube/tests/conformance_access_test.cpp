// Who may do what: RBAC from Roles, ClusterRoles and their bindings, the Forbidden texts,
// the self reviews behind `kubectl auth`, impersonation, and service account tokens.
#include "conformance.hpp"

namespace conformance {
namespace conformance_access_cases {

// A user of the test's own, signing in with a token (or a client certificate).
Step add_user(const std::string& suffix, const std::string& extra = "") {
  // Builds the JSON body by plain concatenation, with nothing escaped. `suffix` is followed by the
  // quote that closes the name, and `extra` goes in straight after it, so `extra` must be empty or
  // start with a comma and hold whole members: add_user("t", R"(,"groups":["team-a"])") sends
  // {"name":"{ns}-t","groups":["team-a"]}. Later steps must sign in under the same full name,
  // as_user("{ns}-t"), not under the bare suffix. The check for "kubeconfig" makes a case stop
  // making sense here, at the missing credentials, rather than at a later step run as that user.
  return control("POST /users", R"({"name":"{ns}-)" + suffix + "\"" + extra + "}").contains("\"kubeconfig\"");
}

// Each case is a title and a list of steps that build on one another: a refusal is checked first,
// then the grant is made, then the same command must succeed, which shows that the grant made the
// difference. A fresh user holds no role, so what it may do comes from the bindings in its case.
// `auth can-i` prints "no" and also exits non-zero, hence fails() together with prints("no\n").
// Roles and RoleBindings have plain names because they live in the namespace; ClusterRoles and
// ClusterRoleBindings carry {ns} in theirs and are deleted both before and after use, since a
// leftover would make `create` fail.
const Case kAccess[] = {
    {"a user without a binding is refused with the server's Forbidden text",
     {add_user("u"),
      kubectl("get pods").as_user("{ns}-u").fails().prints(
          "Error from server (Forbidden): pods is forbidden: User \"{ns}-u\" cannot list resource \"pods\" in API group "
          "\"\" in the namespace \"{ns}\"\n"),
      kubectl("get nodes").as_user("{ns}-u").fails().contains(
          "nodes is forbidden: User \"{ns}-u\" cannot list resource \"nodes\" in API group \"\" at the cluster scope"),
      kubectl("get configmap x").as_user("{ns}-u").fails().contains(
          "configmaps \"x\" is forbidden: User \"{ns}-u\" cannot get resource \"configmaps\" in API group \"\" in the "
          "namespace \"{ns}\"")}},
    {"a Role bound in its namespace grants its verbs there and nothing else",
     {add_user("u"),
      kubectl("create role reader --verb=get,list --resource=pods,configmaps").prints(
          "role.rbac.authorization.k8s.io/reader created\n"),
      kubectl("create rolebinding reader --role=reader --user={ns}-u").prints(
          "rolebinding.rbac.authorization.k8s.io/reader created\n"),
      kubectl("get role reader -o jsonpath={.rules[0].verbs}/{.rules[0].resources}").prints(
          "[\"get\",\"list\"]/[\"pods\",\"configmaps\"]"),
      kubectl("get pods").as_user("{ns}-u").prints("No resources found in {ns} namespace.\n"),
      kubectl("get configmaps -o name").as_user("{ns}-u").prints("configmap/kube-root-ca.crt\n"),
      kubectl("create configmap made --from-literal=a=1").as_user("{ns}-u").fails().contains(
          "configmaps is forbidden: User \"{ns}-u\" cannot create resource \"configmaps\""),
      kubectl("get configmaps -n default").as_user("{ns}-u").fails().contains("in the namespace \"default\"")}},
    {"a ClusterRole grants in one namespace through a RoleBinding and everywhere through a ClusterRoleBinding",
     {kubectl("delete clusterrolebinding,clusterrole {ns}-cm --ignore-not-found"),
      add_user("u"),
      kubectl("create clusterrole {ns}-cm --verb=list --resource=pods"),
      kubectl("create rolebinding cm --clusterrole={ns}-cm --user={ns}-u"),
      kubectl("get pods").as_user("{ns}-u").prints("No resources found in {ns} namespace.\n"),
      kubectl("get pods -n kube-public").as_user("{ns}-u").fails().contains("Forbidden"),
      kubectl("create clusterrolebinding {ns}-cm --clusterrole={ns}-cm --user={ns}-u"),
      kubectl("get pods -n kube-public -o name").as_user("{ns}-u").prints(""),
      kubectl("delete clusterrolebinding {ns}-cm"),
      kubectl("delete clusterrole {ns}-cm"),
      kubectl("get pods").as_user("{ns}-u").fails().contains("Forbidden")}},
    {"resource names limit a rule to the objects they name",
     {add_user("u"),
      kubectl("create configmap a --from-literal=k=1"),
      kubectl("create configmap b --from-literal=k=2"),
      kubectl("create role one --verb=get --resource=configmaps --resource-name=a"),
      kubectl("create rolebinding one --role=one --user={ns}-u"),
      kubectl("get configmap a -o jsonpath={.data.k}").as_user("{ns}-u").prints("1"),
      kubectl("get configmap b").as_user("{ns}-u").fails().contains(
          "configmaps \"b\" is forbidden: User \"{ns}-u\" cannot get resource \"configmaps\"")}},
    {"a subresource is its own right: pods/log",
     {add_user("u"),
      control("POST /load?plural=pods&namespace={ns}&count=1"),
      kubectl("create role pods --verb=get,list --resource=pods"),
      kubectl("create rolebinding pods --role=pods --user={ns}-u"),
      kubectl("get pod bulk-0 -o name").as_user("{ns}-u").prints("pod/bulk-0\n"),
      kubectl("logs bulk-0").as_user("{ns}-u").fails().contains(
          "pods \"bulk-0\" is forbidden: User \"{ns}-u\" cannot get resource \"pods/log\" in API group \"\" in the "
          "namespace \"{ns}\""),
      kubectl("create role logs --verb=get --resource=pods/log"),
      kubectl("create rolebinding logs --role=logs --user={ns}-u"),
      kubectl("logs bulk-0").as_user("{ns}-u").prints("")}},
    {"auth can-i answers from RBAC, with the binding that allowed it",
     {add_user("u"),
      kubectl("auth can-i list pods").as_user("{ns}-u").fails().prints("no\n"),
      kubectl("create role lister --verb=list --resource=pods"),
      kubectl("create rolebinding lister --role=lister --user={ns}-u"),
      kubectl("auth can-i list pods").as_user("{ns}-u").prints("yes\n"),
      kubectl("auth can-i delete pods").as_user("{ns}-u").fails().prints("no\n"),
      kubectl("auth can-i list pods -n default").as_user("{ns}-u").fails().prints("no\n"),
      kubectl("auth can-i get /version").as_user("{ns}-u").prints("yes\n"),
      kubectl("auth can-i --list").as_user("{ns}-u").matches("\npods +\\[\\] +\\[\\] +\\[list\\]\n"),
      python(R"(
r = authz.create_self_subject_access_review(client.V1SelfSubjectAccessReview(
    spec=client.V1SelfSubjectAccessReviewSpec(
        resource_attributes=client.V1ResourceAttributes(namespace=ns, verb="list", resource="pods"))))
print(r.status.allowed, r.status.reason)
)")
          .as_user("{ns}-u")
          .prints("True RBAC: allowed by RoleBinding \"lister/{ns}\" of Role \"lister\" to User \"{ns}-u\"\n"),
      kubectl("auth can-i list pods").prints("yes\n")}},
    {"a self access review names exactly one kind of attributes",
     {python(R"(
try:
    authz.create_self_subject_access_review(client.V1SelfSubjectAccessReview(spec=client.V1SelfSubjectAccessReviewSpec()))
except client.ApiException as e:
    body = json.loads(e.body)
    print(e.status, body["reason"], body["details"]["causes"][0]["field"])
)")
          .prints("422 Invalid spec.resourceAttributes\n")}},
    {"auth whoami names the user and its groups, by token or client certificate",
     {add_user("t", R"(,"groups":["team-a"])"),
      add_user("c", R"(,"credential":"certificate","groups":["team-b"])"),
      kubectl("auth whoami").as_user("{ns}-t").prints(
          "ATTRIBUTE   VALUE\nUsername    {ns}-t\nGroups      [team-a system:authenticated]\n"),
      kubectl("auth whoami -o jsonpath={.status.userInfo.username}/{.status.userInfo.groups}").as_user("{ns}-c").prints(
          "{ns}-c/[\"team-b\",\"system:authenticated\"]"),
      python(R"(
r = v1.api_client.call_api("/apis/authentication.k8s.io/v1/selfsubjectreviews", "POST",
                           body={"apiVersion": "authentication.k8s.io/v1", "kind": "SelfSubjectReview"},
                           response_type="object", auth_settings=["BearerToken"], _return_http_data_only=True)
print(r["status"]["userInfo"]["username"])
)")
          .as_user("{ns}-t")
          .prints("{ns}-t\n")}},
    {"impersonation needs the impersonate verb for each thing asked, then the impersonated user's rights apply",
     {// Cluster-wide objects outlive the namespace: a run stopped halfway leaves them behind.
      kubectl("delete clusterrolebinding,clusterrole {ns}-imp --ignore-not-found"),
      add_user("boss"),
      add_user("other"),
      kubectl("get pods --as={ns}-other").as_user("{ns}-boss").fails().contains(
          "users \"{ns}-other\" is forbidden: User \"{ns}-boss\" cannot impersonate resource \"users\" in API group \"\" at "
          "the cluster scope"),
      kubectl("create clusterrole {ns}-imp --verb=impersonate --resource=users --resource-name={ns}-other"),
      kubectl("create clusterrolebinding {ns}-imp --clusterrole={ns}-imp --user={ns}-boss"),
      kubectl("auth whoami -o jsonpath={.status.userInfo.username}").as_user("{ns}-boss").prints("{ns}-boss"),
      kubectl("auth whoami --as={ns}-other -o jsonpath={.status.userInfo.username}/{.status.userInfo.groups}")
          .as_user("{ns}-boss")
          .prints("{ns}-other/[\"system:authenticated\"]"),
      kubectl("get pods --as={ns}-other --as-group=admins").as_user("{ns}-boss").fails().contains(
          "groups \"admins\" is forbidden: User \"{ns}-boss\" cannot impersonate resource \"groups\""),
      kubectl("get pods --as={ns}-other").as_user("{ns}-boss").fails().contains(
          "pods is forbidden: User \"{ns}-other\" cannot list resource \"pods\""),
      kubectl("auth whoami --as=someone --as-group=g1 --as-uid=42 -o "
              "jsonpath={.status.userInfo.username}/{.status.userInfo.uid}/{.status.userInfo.groups}")
          .prints("someone/42/[\"g1\",\"system:authenticated\"]"),
      kubectl("delete clusterrolebinding {ns}-imp"),
      kubectl("delete clusterrole {ns}-imp")}},
    {"a service account token signs in as the service account until the account goes",
     {kubectl("create serviceaccount robot").prints("serviceaccount/robot created\n"),
      kubectl("create token robot --duration=10m").keep_as("token"),
      kubectl("get serviceaccount robot -o jsonpath={.metadata.uid}").keep_as("uid"),
      kubectl("auth whoami --token={token}").as_user("twk-stand-viewer").prints(
          "ATTRIBUTE   VALUE\nUsername    system:serviceaccount:{ns}:robot\nUID         {uid}\n"
          "Groups      [system:serviceaccounts system:serviceaccounts:{ns} system:authenticated]\n"),
      kubectl("get pods --token={token}").as_user("twk-stand-viewer").fails().contains(
          "User \"system:serviceaccount:{ns}:robot\" cannot list resource \"pods\""),
      kubectl("create rolebinding robot --clusterrole=twk-viewer --serviceaccount={ns}:robot"),
      kubectl("get pods --token={token}").as_user("twk-stand-viewer").prints("No resources found in {ns} namespace.\n"),
      kubectl("delete serviceaccount robot"),
      kubectl("get pods --token={token}").as_user("twk-stand-viewer").fails().contains("Unauthorized")}},
    {"a token request answers the token with its audiences and expiry, and refuses under ten minutes",
     {kubectl("create serviceaccount robot"),
      kubectl("create token robot --duration=5m").fails().contains(
          "spec.expirationSeconds: Invalid value: 300: may not specify a duration less than 10 minutes"),
      python(R"(
import base64
r = v1.create_namespaced_service_account_token("robot", ns, client.AuthenticationV1TokenRequest(
    spec=client.V1TokenRequestSpec(audiences=["mine"], expiration_seconds=3600)))
claims = json.loads(base64.urlsafe_b64decode(r.status.token.split(".")[1] + "=="))
print(claims["sub"], claims["aud"], claims["exp"] - claims["iat"], r.status.expiration_timestamp is not None)
)")
          .prints("system:serviceaccount:{ns}:robot ['mine'] 3600 True\n"),
      python("print(status_of(v1.create_namespaced_service_account_token, 'nobody', ns, "
             "client.AuthenticationV1TokenRequest(spec=client.V1TokenRequestSpec(audiences=[]))))")
          .prints("(404, 'NotFound')\n")}},
    {"paths outside the resources need a non-resource rule",
     {add_user("u"),
      kubectl("get --raw /version").as_user("{ns}-u").contains("\"gitVersion\""),
      kubectl("get --raw /logs").as_user("{ns}-u").fails().contains(
          "Error from server (Forbidden): forbidden: User \"{ns}-u\" cannot get path \"/logs\"")}},
    {"the viewer user's rights are RBAC objects",
     {kubectl("get clusterrolebinding twk-viewer -o jsonpath={.roleRef.name}/{.subjects[0].kind}/{.subjects[0].name}")
          .prints("twk-viewer/User/twk-viewer"),
      kubectl("auth can-i list secrets --as=twk-viewer").fails().prints("no\n"),
      kubectl("auth can-i list pods --as=twk-viewer").prints("yes\n")}},
};
// Some details in the cases above are easy to upset. The impersonation rule covers `users` with
// the one name {ns}-other, so adding --as-group=admins is refused on the group although the user
// part is allowed. For tokens, ten minutes is the least accepted: 10m passes, while 5m is refused
// as 300 seconds, and a request for 3600 must give exp - iat = 3600. The claims are the middle,
// dot-separated part of the token, which comes without base64 padding; the "==" supplies it, and
// Python ignores any surplus. Outputs such as "No resources found" need a namespace that holds no
// other pods.
CONFORMANCE_TABLE(Access, kAccess);

}  // namespace conformance_access_cases
}  // namespace conformance
