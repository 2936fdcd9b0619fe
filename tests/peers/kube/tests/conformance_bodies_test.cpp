// Request bodies in protobuf, as kubectl's typed commands send them: each object arrives
// with what the command put in it; malformed bytes get the decoder's words.
#include "conformance.hpp"

namespace conformance {
namespace conformance_bodies_cases {

// Most cases send an object with a kubectl command and then read single fields back, so a field
// lost in decoding shows up as an empty or wrong part between the slashes. The Docker mark is on
// the two cases that wait for containers to run, the rollout and the pod's log; the others need
// only the stored object. /bin/true serves as a file that is not valid UTF-8, which kubectl
// therefore puts in binaryData, and the script compares it with the same path on its own machine.
// In jsonpath, `\\.` reaches kubectl as `\.`, a dot inside a key such as requests.cpu rather than
// a step into it.
const Case kBodies[] = {
    {"kubectl create configmap sends its literals and files, binary ones as binaryData",
     {kubectl("create configmap conf --from-literal=a=1 --from-literal=b=two --from-file=bin=/bin/true").prints(
          "configmap/conf created\n"),
      kubectl("get configmap conf -o jsonpath={.data.a}/{.data.b}").prints("1/two"),
      python(R"(
import base64
cm = v1.read_namespaced_config_map("conf", ns)
print(base64.b64decode(cm.binary_data["bin"]) == open("/bin/true", "rb").read())
)")
          .prints("True\n")}},
    {"kubectl create secret sends generic, TLS and registry secrets with their types",
     {kubectl("create secret generic plain --from-literal=user=admin").prints("secret/plain created\n"),
      kubectl("get secret plain -o jsonpath={.type}/{.data.user}").prints("Opaque/YWRtaW4="),
      kubectl("create secret docker-registry reg --docker-server=registry.example --docker-username=u "
              "--docker-password=p")
          .prints("secret/reg created\n"),
      python(R"(
import base64
s = v1.read_namespaced_secret("reg", ns)
print(s.type, list(json.loads(base64.b64decode(s.data[".dockerconfigjson"]))["auths"]))
)")
          .prints("kubernetes.io/dockerconfigjson ['registry.example']\n"),
      kubectl("create secret tls cert --cert={dir}/server.crt --key={dir}/server.key").prints("secret/cert created\n"),
      kubectl("get secret cert -o jsonpath={.type}").prints("kubernetes.io/tls")}},
    {"kubectl create deployment sends its replicas, selector and pod template",
     {kubectl("create deployment web --image={image} --replicas=2 --port=8080 -- sleep 3600").prints(
          "deployment.apps/web created\n"),
      kubectl("get deployment web -o jsonpath={.spec.replicas}/{.spec.selector.matchLabels.app}/"
              "{.spec.template.spec.containers[0].command}/{.spec.template.spec.containers[0].ports[0].containerPort}")
          .prints("2/web/[\"sleep\",\"3600\"]/8080")}},
    {"a deployment made from a protobuf body rolls out",
     {kubectl("create deployment web --image={image} --replicas=2 -- sleep 3600"),
      kubectl("rollout status deploy/web --timeout=60s").contains("successfully rolled out")},
     Docker},
    {"kubectl create namespace, service account, service and quota send their fields",
     {kubectl("create namespace {ns}-made").prints("namespace/{ns}-made created\n"),
      kubectl("get namespace {ns}-made -o jsonpath={.status.phase}").prints("Active"),
      kubectl("delete namespace {ns}-made --wait=false"),
      kubectl("create serviceaccount robot").prints("serviceaccount/robot created\n"),
      kubectl("create service clusterip web --tcp=80:8080").prints("service/web created\n"),
      kubectl("get service web -o jsonpath={.spec.type}/{.spec.ports[0].port}/{.spec.ports[0].targetPort}/"
              "{.spec.selector.app}")
          .prints("ClusterIP/80/8080/web"),
      kubectl("create quota small --hard=pods=2,requests.cpu=500m").prints("resourcequota/small created\n"),
      kubectl("get quota small -o 'jsonpath={.spec.hard.pods}/{.spec.hard.requests\\.cpu}'").prints("2/500m")}},
    {"kubectl create ingress and poddisruptionbudget send their nested fields",
     {kubectl("create ingress site --rule=site.example/=web:80").prints("ingress.networking.k8s.io/site created\n"),
      kubectl("get ingress site -o jsonpath={.spec.rules[0].host}/{.spec.rules[0].http.paths[0].pathType}/"
              "{.spec.rules[0].http.paths[0].backend.service.port.number}")
          .prints("site.example/Exact/80"),
      kubectl("create poddisruptionbudget keep --selector=app=web --min-available=1").prints(
          "poddisruptionbudget.policy/keep created\n"),
      kubectl("get pdb keep -o jsonpath={.spec.minAvailable}/{.spec.selector.matchLabels.app}").prints("1/web")}},
    {"kubectl autoscale sends the autoscaler's target and bounds",
     {kubectl("create deployment web --image={image} -- sleep 3600"),
      kubectl("autoscale deployment web --min=2 --max=4 --cpu-percent=70").prints(
          "horizontalpodautoscaler.autoscaling/web autoscaled\n"),
      kubectl("get hpa.v2.autoscaling web -o jsonpath={.spec.scaleTargetRef.kind}/{.spec.scaleTargetRef.name}/"
              "{.spec.minReplicas}/{.spec.maxReplicas}/{.spec.metrics[0].resource.target.averageUtilization}")
          .prints("Deployment/web/2/4/70")}},
    {"kubectl create job --from=cronjob makes a job the cron job owns",
     {kubectl("create cronjob tick --image={image} --schedule=*/5\\ *\\ *\\ *\\ * -- echo hi").prints(
          "cronjob.batch/tick created\n"),
      kubectl("get cronjob tick -o jsonpath={.spec.schedule}/{.spec.jobTemplate.spec.template.spec.restartPolicy}")
          .prints("*/5 * * * */OnFailure"),
      kubectl("create job now --from=cronjob/tick").prints("job.batch/now created\n"),
      kubectl("get job now -o 'jsonpath={.metadata.ownerReferences[0].kind}/{.metadata.ownerReferences[0].name}/"
              "{.metadata.annotations.cronjob\\.kubernetes\\.io/instantiate}/"
              "{.spec.template.spec.containers[0].command}'")
          .prints("CronJob/tick/manual/[\"echo\",\"hi\"]")}},
    {"kubectl run makes a pod that runs",
     {kubectl("run web --image={image} --labels=app=web --env=GREETING=hi --restart=Never -- sh -c 'echo $GREETING; "
              "exec sleep 3600'")
          .prints("pod/web created\n"),
      kubectl("get pod web -o jsonpath={.metadata.labels.app}/{.spec.restartPolicy}").prints("web/Never"),
      kubectl("logs web").prints("hi\n").within(60)},
     Docker},
    {"a malformed protobuf body is refused with 400 and the decoder's words, and the next request is served",
     {python(R"(
for body in [b"k8s\x00\x0a\x05", b"not protobuf", b"k8s\x00\x12\x02\x0a\x00"]:
    status, st = raw_post(f"/api/v1/namespaces/{ns}/configmaps", body)
    print(status, st["reason"], st["message"])
print(v1.read_namespace(ns).metadata.name == ns)
)")
          .prints("400 BadRequest unexpected EOF\n"
                  "400 BadRequest provided data does not appear to be a protobuf message, expected prefix [107 56 115 0]\n"
                  "400 BadRequest Object 'Kind' is missing in the protobuf body\n"
                  "True\n")}},
    {"a protobuf body of a kind the server does not read from protobuf is refused with 415",
     {python(R"(
envelope = b"\x0a\x0a\x0a\x02v1\x12\x04Node\x12\x00"
status, st = raw_post(f"/api/v1/namespaces/{ns}/configmaps", b"k8s\x00" + envelope)
print(status, st["reason"])
)")
          .prints("415 UnsupportedMediaType\n")}},
};
// The hand-made bodies in the last two cases start with the four bytes 107 56 115 0, "k8s" and a
// zero, without which the body is not taken for protobuf at all. Lengths inside are counted by
// hand: in the Node envelope the first field is 10 bytes long, 4 for the version (tag, length,
// "v1") and 6 for the kind (tag, length, "Node"), so another kind means changing both its own
// length and the outer one. The first malformed body announces 5 bytes and ends there, hence
// "unexpected EOF". The scripts are raw C++ literals, so `\x00` reaches Python as an escape and
// not as a zero byte.
CONFORMANCE_TABLE(Bodies, kBodies);

}  // namespace conformance_bodies_cases
}  // namespace conformance
