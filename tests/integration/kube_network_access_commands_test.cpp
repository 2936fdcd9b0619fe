// The service, endpoint, ingress, network policy, claim, storage class, service
// account, role and binding commands as the pages call them, against the
// stand-in API server, on objects kubectl made from real manifests.
#include "kube_config_fixture.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kube_network_access_commands_cases {

using namespace kube_test;

// Each test creates objects with kubectl, empties the API server's request log, calls the commands
// and then checks two things: the record that came back and the requests that were sent. The order
// matters, because kubectl talks to the same server. A kubectl call between emptying the log and
// reading it could add requests that the counts don't allow for, so the comparison reads of the
// stored objects come after the log check.
class NetworkAccessCommands : public ConfigCommands {
 protected:
  // The record of the list whose name is `name`.
  static Json named(const Json& list, const std::string& name) {
    // The first match wins, which is enough because names are unique within the one namespace or
    // cluster-wide collection that is passed in.
    for (const auto& r : list)
      if (r["name"] == name) return r;
    // A non-fatal failure: this helper returns a value, and the fatal ASSERT macros work only in
    // functions that return void.
    ADD_FAILURE() << "no " << name << " in " << list.dump();
    // The null result lets the caller go on. Looking up a field in it gives null again, so the
    // checks that follow report mismatches beside the message above.
    return Json();
  }
  // Each listed namespaced collection went as one GET without a query.
  void expect_plain_lists(const std::string& control, const std::vector<std::string>& targets) {
    // Only requests under this test's namespace are taken, so lists of cluster-wide kinds have to
    // be checked another way. The targets are given in the order of the calls.
    auto sent = requests(control, "/namespaces/" + ns_ + "/");
    // This leaves only the helper, not the test that called it, but it keeps the loop from
    // indexing past the end of `sent` when a request is missing.
    ASSERT_EQ(sent.size(), targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
      EXPECT_EQ(sent[i]["method"], "GET");
      // The logged target includes any query string, so comparing for equality also rules out a
      // limit or selector added to the list call.
      EXPECT_EQ(sent[i]["target"], targets[i]);
    }
  }
};

TEST_F(NetworkAccessCommands, ServiceTypesAndNamedPorts) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  // Five shapes of service: a named and a numeric target port, a NodePort without a target port, a
  // headless one, an ExternalName with neither ports nor selector, and one without a selector.
  create(R"(apiVersion: v1
kind: Service
metadata: {name: web}
spec:
  selector: {app: web}
  ports:
  - {name: http, port: 80, targetPort: http}
  - {name: dns, port: 53, protocol: UDP, targetPort: 5353}
---
apiVersion: v1
kind: Service
metadata: {name: nodes}
spec: {type: NodePort, selector: {app: web}, ports: [{port: 8080}]}
---
apiVersion: v1
kind: Service
metadata: {name: headless}
spec: {clusterIP: None, selector: {app: web}, ports: [{port: 80}]}
---
apiVersion: v1
kind: Service
metadata: {name: outside}
spec: {type: ExternalName, externalName: example.org}
---
apiVersion: v1
kind: Service
metadata: {name: manual}
spec: {ports: [{port: 9000}]}
)");
  // Drops the requests that creating the manifests left in the log; otherwise they would be
  // counted with the command's own.
  control_call(control, "DELETE", "/requests");
  auto listed = ok("k8s_list_services", args());
  expect_plain_lists(control, {"/api/v1/namespaces/" + ns_ + "/services"});
  auto theirs = kubectl_json({"get", "services"})["items"];
  ASSERT_EQ(listed.size(), theirs.size());
  // Rows are compared by index, so the command must keep the server's order as well as its
  // contents.
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    const auto& spec = theirs[i]["spec"];
    SCOPED_TRACE(theirs[i]["metadata"]["name"].get<std::string>());
    EXPECT_EQ(listed[i]["name"], theirs[i]["metadata"]["name"]);
    // The second argument of each `value` is what the record must hold when the stored object
    // lacks the field: "ClusterIP" for the type, an empty text for the address, and null for the
    // node port.
    EXPECT_EQ(listed[i]["serviceType"], spec.value("type", "ClusterIP"));
    EXPECT_EQ(listed[i]["clusterIp"], spec.value("clusterIP", ""));
    const auto ports = spec.value("ports", Json::array());
    ASSERT_EQ(listed[i]["ports"].size(), ports.size());
    for (std::size_t k = 0; k < ports.size(); ++k) {
      EXPECT_EQ(listed[i]["ports"][k]["port"], ports[k]["port"]);
      EXPECT_EQ(listed[i]["ports"][k]["protocol"], ports[k].value("protocol", "TCP"));
      EXPECT_EQ(listed[i]["ports"][k]["nodePort"], ports[k].value("nodePort", Json()));
      // A target port may be a number or a name in Kubernetes, but the record gives text for both:
      // 5353 becomes "5353", "http" stays as it is, and a missing one is "". The reference keeps
      // the temporary returned by `value` alive until the end of the loop body.
      const auto& target = ports[k].value("targetPort", Json(""));
      EXPECT_EQ(listed[i]["ports"][k]["targetPort"], target.is_number() ? Json(std::to_string(target.get<int>())) : target);
    }
  }
  // Fixed expectations next to the comparison with the server's copy. "manual" gives only port
  // 9000 yet must show target port "9000" and protocol TCP, the defaults Kubernetes fills in.
  // "nodes" is left out of the table because the server picks its node port, so only the kind of
  // value is checked below.
  struct Case {
    std::string name, type;
    bool has_selector;
    Json ports;
  } cases[] = {
      {"web", "ClusterIP", true,
       Json::parse(R"([{"name":"http","protocol":"TCP","port":80,"targetPort":"http","nodePort":null},)"
                   R"({"name":"dns","protocol":"UDP","port":53,"targetPort":"5353","nodePort":null}])")},
      {"headless", "ClusterIP", true, Json::parse(R"([{"name":null,"protocol":"TCP","port":80,"targetPort":"80","nodePort":null}])")},
      {"outside", "ExternalName", false, Json::array()},
      {"manual", "ClusterIP", false, Json::parse(R"([{"name":null,"protocol":"TCP","port":9000,"targetPort":"9000","nodePort":null}])")},
  };
  for (const auto& c : cases) {
    auto row = named(listed, c.name);
    EXPECT_EQ(row["serviceType"], c.type) << c.name;
    EXPECT_EQ(row["hasSelector"], c.has_selector) << c.name;
    EXPECT_EQ(row["ports"], c.ports) << c.name;
  }
  // A headless service stores the literal text "None", which the record passes on. It must stay
  // distinct from the empty text of a service that has no address field, such as the ExternalName
  // one.
  EXPECT_EQ(named(listed, "headless")["clusterIp"], "None");
  EXPECT_EQ(named(listed, "outside")["clusterIp"], "");
  EXPECT_TRUE(named(listed, "nodes")["ports"][0]["nodePort"].is_number_integer());
  // One service reads as its list row.
  EXPECT_EQ(ok("k8s_get_service", args("web")), named(listed, "web"));
  // A missing object is refused with an error object whose type tells the page what failed, not
  // answered with null or an empty record.
  EXPECT_EQ(refused("k8s_get_service", args("none"))["type"], "KubeClientError");
}

// Endpoints follow the pods the selector picks once they are ready (peers "docker kube").
TEST_F(NetworkAccessCommands, EndpointsFollowPodReadiness) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  const std::string image = engine_test::env("TARNOWICK_TEST_IMAGE").value_or("tarnowick-test:latest");
  create("apiVersion: v1\nkind: Service\nmetadata: {name: web}\nspec:\n  selector: {app: web}\n"
         "  ports: [{name: http, port: 80, targetPort: 8080}]\n");
  // The label matches the service's selector, and --restart=Never makes a bare pod with exactly
  // this name. Nothing in it listens on 8080: the endpoint's port comes from the service's numeric
  // targetPort, so a sleeping container is enough.
  kubectl_here({"run", "web-1", "--image", image, "--labels", "app=web", "--restart=Never", "--command", "--", "sleep", "3600"});
  kubectl_here({"wait", "--for=condition=Ready", "pod/web-1", "--timeout=120s"});
  // A ready pod is not yet an endpoint, since the endpoints object is updated separately
  // afterwards. Without this second wait the list could still show no address.
  kubectl_here({"wait", "--for=jsonpath={.subsets[0].addresses[0].targetRef.name}=web-1", "endpoints/web", "--timeout=120s"});
  control_call(control, "DELETE", "/requests");
  auto listed = ok("k8s_list_endpoints", args());
  expect_plain_lists(control, {"/api/v1/namespaces/" + ns_ + "/endpoints"});
  auto web = named(listed, "web");
  auto theirs = kubectl_json({"get", "endpoints", "web"});
  EXPECT_EQ(web["serviceName"], "web");
  ASSERT_EQ(web["addresses"].size(), 1u);
  EXPECT_EQ(web["addresses"][0]["ip"], theirs["subsets"][0]["addresses"][0]["ip"]);
  EXPECT_EQ(web["addresses"][0]["targetRef"], "web-1");
  EXPECT_EQ(web["addresses"][0]["ready"], true);
  // The port is the target port 8080, not the service's own port 80, while the name "http" is
  // taken from the service's port entry.
  EXPECT_EQ(web["addresses"][0]["ports"], Json::parse(R"([{"name":"http","port":8080,"protocol":"TCP"}])"));
}

TEST_F(NetworkAccessCommands, IngressBackendsAndEvents) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  // Covers the optional parts of an ingress: a TLS entry without a secret, a rule without a host,
  // a backend that is a resource instead of a service, and a repeated host whose rule has no
  // paths.
  create(R"(apiVersion: networking.k8s.io/v1
kind: Ingress
metadata: {name: site, labels: {app: site}, annotations: {note: x}}
spec:
  ingressClassName: nginx
  defaultBackend: {service: {name: web, port: {number: 80}}}
  tls: [{hosts: [a.example], secretName: tls}, {hosts: [b.example]}]
  rules:
  - host: a.example
    http:
      paths:
      - {path: /, pathType: Prefix, backend: {service: {name: web, port: {number: 8080}}}}
      - {path: /metrics, pathType: Exact, backend: {service: {name: web, port: {name: metrics}}}}
  - http:
      paths:
      - {path: /files, pathType: ImplementationSpecific, backend: {resource: {apiGroup: example.org, kind: Bucket, name: files}}}
  - host: a.example
)");
  create("apiVersion: networking.k8s.io/v1\nkind: Ingress\nmetadata: {name: plain}\n"
         "spec: {defaultBackend: {service: {name: web, port: {name: http}}}}\n");
  // Two events that name "site", one of them a pod's: both are the ingress's events.
  create(R"(apiVersion: v1
kind: Event
metadata: {name: site.1}
involvedObject: {kind: Ingress, name: site}
reason: Sync
message: synced
type: Normal
count: 2
---
apiVersion: v1
kind: Event
metadata: {name: site.2}
involvedObject: {kind: Pod, name: site}
reason: Failed
type: Warning
---
apiVersion: v1
kind: Event
metadata: {name: other.1}
involvedObject: {kind: Ingress, name: other}
reason: Sync
)");
  control_call(control, "DELETE", "/requests");
  auto listed = ok("k8s_list_ingresses", args());
  expect_plain_lists(control, {"/apis/networking.k8s.io/v1/namespaces/" + ns_ + "/ingresses"});
  auto site = named(listed, "site");
  EXPECT_EQ(site["class"], "nginx");
  // One entry for each rule that names a host: the rule without one is skipped, the repeated
  // a.example is not merged, and b.example is absent because only the TLS section mentions it.
  EXPECT_EQ(site["hosts"], Json({"a.example", "a.example"}));
  EXPECT_EQ(site["address"], "");
  // 443 is added because the ingress has a TLS section; "plain" has none and shows "80" alone. The
  // backend ports, such as 8080, play no part.
  EXPECT_EQ(site["ports"], "80, 443");
  EXPECT_EQ(named(listed, "plain")["ports"], "80");
  // No class is null, whereas no address above is an empty text; the two absent values are not
  // interchangeable.
  EXPECT_EQ(named(listed, "plain")["class"], Json());

  control_call(control, "DELETE", "/requests");
  auto d = ok("k8s_get_ingress", args("site"));
  EXPECT_EQ(d["defaultBackend"], "web:80");
  // Nothing is dropped from the rules. The resource backend keeps its path with empty service
  // fields, the rule without a host has a null one, and the rule without an http part has an empty
  // path list. Ports are text whether the manifest gives a number or a name.
  EXPECT_EQ(d["rules"], Json::parse(R"([
      {"host":"a.example","paths":[{"path":"/","pathType":"Prefix","serviceName":"web","servicePort":"8080"},
                                   {"path":"/metrics","pathType":"Exact","serviceName":"web","servicePort":"metrics"}]},
      {"host":null,"paths":[{"path":"/files","pathType":"ImplementationSpecific","serviceName":"","servicePort":""}]},
      {"host":"a.example","paths":[]}])"));
  EXPECT_EQ(d["tls"], Json::parse(R"([{"hosts":["a.example"],"secretName":"tls"},{"hosts":["b.example"],"secretName":null}])"));
  EXPECT_EQ(d["labels"], Json({{"app", "site"}}));
  // A set, because the order of the events is not part of the check. The event for "other" also
  // has the reason Sync, so it is the field selector checked below that pins which events are
  // asked for.
  std::set<std::string> reasons;
  for (const auto& e : d["events"]) reasons.insert(e["reason"].get<std::string>());
  EXPECT_EQ(reasons, (std::set<std::string>{"Sync", "Failed"}));
  EXPECT_EQ(ok("k8s_get_ingress", args("plain"))["defaultBackend"], "web:http");
  // The ingress, then its events by one field selector value.
  auto sent = requests(control, "/namespaces/" + ns_ + "/");
  // Two ingresses were read since the log was emptied, "site" and "plain", and each read sends two
  // requests: the object and then its events.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0]["target"], "/apis/networking.k8s.io/v1/namespaces/" + ns_ + "/ingresses/site");
  EXPECT_EQ(sent[1]["target"], "/api/v1/namespaces/" + ns_ + "/events?fieldSelector=involvedObject.name%3Dsite");
  // A missing ingress: its error, and no events asked for.
  control_call(control, "DELETE", "/requests");
  EXPECT_EQ(refused("k8s_get_ingress", args("none"))["type"], "KubeClientError");
  EXPECT_EQ(requests(control, "/events").size(), 0u);
}

TEST_F(NetworkAccessCommands, PolicyPeersAndPorts) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  create(R"(apiVersion: networking.k8s.io/v1
kind: NetworkPolicy
metadata: {name: db}
spec:
  podSelector: {matchLabels: {tier: db, app: web}}
  policyTypes: [Ingress, Egress]
  ingress:
  - from:
    - podSelector: {matchLabels: {role: frontend}}
    - namespaceSelector: {matchLabels: {team: a}}
      podSelector: {matchLabels: {role: api}}
    - namespaceSelector: {matchExpressions: [{key: team, operator: Exists}]}
    - ipBlock: {cidr: 10.0.0.0/8, except: [10.1.0.0/16]}
    # No labels at all: no pod selector as far as the rule's text goes.
    - podSelector: {}
    ports: [{protocol: TCP, port: 5432}, {port: metrics}, {protocol: UDP, port: 32000, endPort: 32768}]
  - {}
  egress:
  - ports: [{protocol: UDP, port: 53}]
)");
  create("apiVersion: networking.k8s.io/v1\nkind: NetworkPolicy\nmetadata: {name: deny}\nspec: {podSelector: {}}\n");
  control_call(control, "DELETE", "/requests");
  auto listed = ok("k8s_list_network_policies", args());
  expect_plain_lists(control, {"/apis/networking.k8s.io/v1/namespaces/" + ns_ + "/networkpolicies"});
  // The labels are joined in key order, so "app" comes before "tier" although the manifest lists
  // them the other way round.
  EXPECT_EQ(named(listed, "db")["podSelector"], "app=web,tier=db");
  EXPECT_EQ(named(listed, "db")["policyTypes"], Json({"Ingress", "Egress"}));
  // Each peer becomes one text. The peer with both selectors shows only its pod labels, the
  // namespace selector made of expressions has no labels to show and reads "all", and the ipBlock
  // loses its `except` part. A port without a protocol reads as TCP, and the range 32000 to 32768
  // shows its start only. The empty second rule becomes "all" for peers and ports.
  EXPECT_EQ(named(listed, "db")["ingressRules"],
            Json::parse(R"([{"peers":["pod:role=frontend","pod:role=api","all","ip:10.0.0.0/8","all"],"ports":["TCP/5432","TCP/metrics","UDP/32000"]},
                            {"peers":["all"],"ports":["all"]}])"));
  // A rule with ports but no `to` applies to every destination, hence "all" as its single peer.
  EXPECT_EQ(named(listed, "db")["egressRules"], Json::parse(R"([{"peers":["all"],"ports":["UDP/53"]}])"));
  // Types the server filled in are its own: the record copies what it stores.
  auto theirs = kubectl_json({"get", "networkpolicy", "deny"});
  EXPECT_EQ(named(listed, "deny")["podSelector"], "");
  EXPECT_EQ(named(listed, "deny")["policyTypes"], theirs["spec"].value("policyTypes", Json::array()));
  // No rules at all must stay an empty list. An empty rule, as in "db", allows everything and
  // reads "all"; confusing the two would turn a policy that denies into one that admits.
  EXPECT_EQ(named(listed, "deny")["ingressRules"], Json::array());
}

TEST_F(NetworkAccessCommands, ClaimsAndStorageClasses) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  create(R"(apiVersion: v1
kind: PersistentVolumeClaim
metadata: {name: data, labels: {app: db}}
spec:
  accessModes: [ReadWriteOnce]
  storageClassName: manual
  resources: {requests: {storage: 1Gi}}
)");
  control_call(control, "DELETE", "/requests");
  auto claims = ok("k8s_list_pvcs", args());
  expect_plain_lists(control, {"/api/v1/namespaces/" + ns_ + "/persistentvolumeclaims"});
  auto theirs = kubectl_json({"get", "pvc", "data"});
  auto data = named(claims, "data");
  // The phase depends on whether the server has bound the claim, so it is compared with the stored
  // object and not with a fixed word; "Unknown" stands for a claim without a phase.
  EXPECT_EQ(data["status"], theirs["status"].value("phase", "Unknown"));
  EXPECT_EQ(data["accessModes"], Json({"ReadWriteOnce"}));
  EXPECT_EQ(data["storageClass"], "manual");
  EXPECT_EQ(data["labels"], Json({{"app", "db"}}));
  // The requested size is never the capacity.
  EXPECT_EQ(data["capacity"], theirs["status"].contains("capacity") ? theirs["status"]["capacity"]["storage"] : Json());
  EXPECT_EQ(data["volumeMode"], theirs["spec"].value("volumeMode", Json()));

  control_call(control, "DELETE", "/requests");
  EXPECT_EQ(ok("k8s_delete_pvc", args("data")), Json());
  auto deleted = requests(control, "/namespaces/" + ns_ + "/");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0]["method"], "DELETE");
  // The delete sends an empty options object, so no grace period or propagation policy is set by
  // the command.
  EXPECT_EQ(deleted[0]["body"], "{}");
  // Deleting the same claim again fails, which shows that the first call removed it and that a
  // missing claim is reported as an error.
  EXPECT_EQ(refused("k8s_delete_pvc", args("data"))["type"], "KubeClientError");

  // Storage classes of the whole cluster, the default mark by the annotations' exact text.
  const std::string p = ns_ + "-";
  // Storage classes have no namespace, so the test's namespace is put into their names to keep
  // them apart from others on the server.
  create("# classes\n{apiVersion: storage.k8s.io/v1, kind: StorageClass, metadata: {name: " + p + "a, annotations: {storageclass.kubernetes.io/is-default-class: \"True\"}}, provisioner: x.example/a}\n---\n# b\n"
         "{apiVersion: storage.k8s.io/v1, kind: StorageClass, metadata: {name: " + p + "b, annotations: {storageclass.kubernetes.io/is-default-class: \"false\", storageclass.beta.kubernetes.io/is-default-class: \"true\"}}, provisioner: x.example/b}\n---\n# c\n"
         "{apiVersion: storage.k8s.io/v1, kind: StorageClass, metadata: {name: " + p + "c, annotations: {storageclass.beta.kubernetes.io/is-default-class: \"true\"}}, provisioner: x.example/c, reclaimPolicy: Retain, volumeBindingMode: WaitForFirstConsumer, allowVolumeExpansion: true, parameters: {type: ssd}}\n");
  control_call(control, "DELETE", "/requests");
  auto classes = ok("k8s_list_storage_classes", {{"clusterId", cluster_}});
  // The path of a cluster-wide kind holds no namespace, so the log is filtered by the collection's
  // name instead.
  auto sent = requests(control, "/storageclasses");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["target"], "/apis/storage.k8s.io/v1/storageclasses");
  // The mark has to be exactly "true": class a has "True" and doesn't count. In class b the stable
  // annotation says "false" and outweighs the beta one, which says "true". Class c has only the
  // beta annotation, and that is enough.
  EXPECT_EQ(named(classes, p + "a")["isDefault"], false);
  EXPECT_EQ(named(classes, p + "b")["isDefault"], false);
  EXPECT_EQ(named(classes, p + "c")["isDefault"], true);
  auto c = named(classes, p + "c");
  EXPECT_EQ(c["provisioner"], "x.example/c");
  EXPECT_EQ(c["reclaimPolicy"], "Retain");
  EXPECT_EQ(c["volumeBindingMode"], "WaitForFirstConsumer");
  EXPECT_EQ(c["allowVolumeExpansion"], true);
  EXPECT_EQ(c["parameters"], Json({{"type", "ssd"}}));
  // What the server stores for a class without them.
  auto a_theirs = kubectl_json({"get", "storageclass", p + "a"});
  // The fallbacks differ: a reclaim policy the server didn't store is null, while a missing
  // expansion flag reads as false.
  EXPECT_EQ(named(classes, p + "a")["reclaimPolicy"], a_theirs.value("reclaimPolicy", Json()));
  EXPECT_EQ(named(classes, p + "a")["allowVolumeExpansion"], a_theirs.value("allowVolumeExpansion", false));
  // These objects lie outside the test's namespace, so they are deleted by name.
  kubectl(kubeconfig, {"delete", "storageclass", p + "a", p + "b", p + "c"});
}

TEST_F(NetworkAccessCommands, AccountsRolesAndBindings) {
  KUBE_PEER_OR_SKIP();
  open(kubeconfig);
  // Prefix for the cluster-wide roles and bindings made further down, whose names would otherwise
  // be shared by everything on the server.
  const std::string p = ns_ + "-";
  create(R"(apiVersion: v1
kind: ServiceAccount
metadata: {name: builder, annotations: {team: ci}}
secrets: [{name: token-a}, {kind: Secret}, {name: token-b, namespace: elsewhere}]
imagePullSecrets: [{name: registry}, {name: ""}]
---
apiVersion: rbac.authorization.k8s.io/v1
kind: Role
metadata: {name: reader}
rules:
- {apiGroups: [""], resources: [pods, pods/log], verbs: [get, list]}
- {apiGroups: [apps], resources: [deployments], resourceNames: [web], verbs: [get]}
---
apiVersion: rbac.authorization.k8s.io/v1
kind: Role
metadata: {name: empty}
---
apiVersion: rbac.authorization.k8s.io/v1
kind: RoleBinding
metadata: {name: read-pods}
roleRef: {apiGroup: rbac.authorization.k8s.io, kind: ClusterRole, name: view}
subjects:
- {kind: ServiceAccount, name: builder, namespace: elsewhere}
- {kind: User, name: jane, apiGroup: rbac.authorization.k8s.io}
- {kind: Group, name: devs, apiGroup: rbac.authorization.k8s.io}
- {kind: User, name: jane, apiGroup: rbac.authorization.k8s.io}
---
apiVersion: rbac.authorization.k8s.io/v1
kind: RoleBinding
metadata: {name: nobody}
roleRef: {apiGroup: rbac.authorization.k8s.io, kind: Role, name: reader}
)");
  control_call(control, "DELETE", "/requests");
  auto accounts = ok("k8s_list_service_accounts", args());
  auto roles = ok("k8s_list_roles", args());
  auto bindings = ok("k8s_list_role_bindings", args());
  // The three lists were called in this order after the log was emptied, so they are checked
  // together, one request for each.
  expect_plain_lists(control, {"/api/v1/namespaces/" + ns_ + "/serviceaccounts",
                               "/apis/rbac.authorization.k8s.io/v1/namespaces/" + ns_ + "/roles",
                               "/apis/rbac.authorization.k8s.io/v1/namespaces/" + ns_ + "/rolebindings"});
  auto builder = named(accounts, "builder");
  // Three references give two names: the one without a name is left out, and the namespace of
  // token-b is not shown. A name that is present but empty is kept, as the pull secrets on the
  // next line show.
  EXPECT_EQ(builder["secrets"], Json({"token-a", "token-b"}));
  EXPECT_EQ(builder["imagePullSecrets"], Json({"registry", ""}));
  EXPECT_EQ(builder["annotations"], Json({{"team", "ci"}}));
  // The whole record is compared, including its age, so this holds only while the role is less
  // than a minute old.
  EXPECT_EQ(named(roles, "reader"), Json({{"name", "reader"}, {"namespace", ns_}, {"rulesCount", 2}, {"age", "<1m"}}));
  EXPECT_EQ(named(roles, "empty")["rulesCount"], 0);
  // A rule without resourceNames must read as an empty list, not as null or a missing key.
  EXPECT_EQ(ok("k8s_get_role_rules", args("reader")),
            Json::parse(R"({"name":"reader","namespace":")" + ns_ + R"(","rules":[
                {"apiGroups":[""],"resources":["pods","pods/log"],"verbs":["get","list"],"resourceNames":[]},
                {"apiGroups":["apps"],"resources":["deployments"],"verbs":["get"],"resourceNames":["web"]}]})"));
  EXPECT_EQ(ok("k8s_get_role_rules", args("empty"))["rules"], Json::array());
  // The count is of subjects as written: jane is listed twice and counts twice, giving 4. The
  // detail below keeps both entries in the manifest's order.
  EXPECT_EQ(named(bindings, "read-pods"),
            Json({{"name", "read-pods"}, {"namespace", ns_}, {"roleRefKind", "ClusterRole"}, {"roleRefName", "view"},
                  {"subjectsCount", 4}, {"age", "<1m"}}));
  EXPECT_EQ(named(bindings, "nobody")["subjectsCount"], 0);
  EXPECT_EQ(ok("k8s_get_role_binding_detail", args("read-pods")),
            Json::parse(R"({"name":"read-pods","namespace":")" + ns_ + R"(","roleRefKind":"ClusterRole","roleRefName":"view",
                "roleRefApiGroup":"rbac.authorization.k8s.io","subjects":[
                {"kind":"ServiceAccount","name":"builder","namespace":"elsewhere","apiGroup":null},
                {"kind":"User","name":"jane","namespace":null,"apiGroup":"rbac.authorization.k8s.io"},
                {"kind":"Group","name":"devs","namespace":null,"apiGroup":"rbac.authorization.k8s.io"},
                {"kind":"User","name":"jane","namespace":null,"apiGroup":"rbac.authorization.k8s.io"}]})"));
  EXPECT_EQ(ok("k8s_get_role_binding_detail", args("nobody"))["subjects"], Json::array());
  // An empty name would leave a path that ends at the collection, so it is refused with its own
  // message.
  EXPECT_EQ(refused("k8s_get_role_binding_detail", {{"clusterId", cluster_}, {"namespace", ns_}, {"name", ""}})["message"],
            "A non-empty name is required");

  // Cluster-wide: no namespace in any record, aggregated roles count their own rules.
  create("# roles\n{apiVersion: rbac.authorization.k8s.io/v1, kind: ClusterRole, metadata: {name: " + p + "urls}, rules: [{nonResourceURLs: [/healthz], verbs: [get]}, {apiGroups: [\"\"], resources: [nodes], verbs: [list]}]}\n---\n# agg\n"
         "{apiVersion: rbac.authorization.k8s.io/v1, kind: ClusterRole, metadata: {name: " + p + "agg}, aggregationRule: {clusterRoleSelectors: [{matchLabels: {agg: " + ns_ + "}}]}}\n---\n# binding\n"
         "{apiVersion: rbac.authorization.k8s.io/v1, kind: ClusterRoleBinding, metadata: {name: " + p + "b}, roleRef: {apiGroup: rbac.authorization.k8s.io, kind: ClusterRole, name: " + p + "urls}, subjects: [{kind: Group, name: ops, apiGroup: rbac.authorization.k8s.io}]}\n");
  control_call(control, "DELETE", "/requests");
  auto cluster_roles = ok("k8s_list_cluster_roles", {{"clusterId", cluster_}});
  auto cluster_bindings = ok("k8s_list_cluster_role_bindings", {{"clusterId", cluster_}});
  // The log is read without a filter here, so the count of 2 also shows that the two lists sent
  // nothing besides their own requests.
  auto sent = control_call(control, "GET", "/requests");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["target"], "/apis/rbac.authorization.k8s.io/v1/clusterroles");
  EXPECT_EQ(sent[1]["target"], "/apis/rbac.authorization.k8s.io/v1/clusterrolebindings");
  for (const auto& r : cluster_roles) EXPECT_TRUE(r["namespace"].is_null()) << r.dump();
  for (const auto& r : cluster_bindings) EXPECT_TRUE(r["namespace"].is_null()) << r.dump();
  EXPECT_EQ(named(cluster_roles, p + "urls")["rulesCount"], 2);
  EXPECT_EQ(named(cluster_roles, p + "agg")["rulesCount"], kubectl_json({"get", "clusterrole", p + "agg"}).value("rules", Json::array()).size());
  // The rule for /healthz keeps its place with empty groups and resources, and its URL is not in
  // the record. That is why the count above is 2 and not 1.
  EXPECT_EQ(ok("k8s_get_cluster_role_rules", {{"clusterId", cluster_}, {"name", p + "urls"}}),
            Json::parse(R"({"name":")" + p + R"(urls","namespace":null,"rules":[
                {"apiGroups":[],"resources":[],"verbs":["get"],"resourceNames":[]},
                {"apiGroups":[""],"resources":["nodes"],"verbs":["list"],"resourceNames":[]}]})"));
  EXPECT_EQ(named(cluster_bindings, p + "b"), Json({{"name", p + "b"}, {"namespace", nullptr}, {"roleRefKind", "ClusterRole"},
                                                     {"roleRefName", p + "urls"}, {"subjectsCount", 1}, {"age", "<1m"}}));
  EXPECT_EQ(ok("k8s_get_cluster_role_binding_detail", {{"clusterId", cluster_}, {"name", p + "b"}})["subjects"],
            Json::parse(R"([{"kind":"Group","name":"ops","namespace":null,"apiGroup":"rbac.authorization.k8s.io"}])"));
  // The same counts as another client reads them.
  auto python = util::parse_json(python_client(kubeconfig,
                                               "rbac = client.RbacAuthorizationV1Api()\n"
                                               "b = rbac.read_cluster_role_binding(sys.argv[2])\n"
                                               "print(json.dumps({'kind': b.role_ref.kind, 'name': b.role_ref.name, 'subjects': len(b.subjects)}))\n",
                                               {p + "b"}));
  EXPECT_EQ(python, Json({{"kind", "ClusterRole"}, {"name", p + "urls"}, {"subjects", 1}}));
  // An unknown cluster id has its own error type, with the bare id as the message, unlike the
  // KubeClientError of a missing object.
  EXPECT_EQ(refused("k8s_get_cluster_role_binding_detail", {{"clusterId", "kube-00000000"}, {"name", p + "b"}}),
            Json({{"type", "ClusterNotFound"}, {"message", "kube-00000000"}}));
  kubectl(kubeconfig, {"delete", "clusterrole", p + "urls", p + "agg"});
  kubectl(kubeconfig, {"delete", "clusterrolebinding", p + "b"});
}

}  // namespace kube_network_access_commands_cases
