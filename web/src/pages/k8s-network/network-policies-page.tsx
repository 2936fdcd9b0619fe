// The Network Policies page ("/k8s/network-policy"): the policies of the current namespace,
// live, each opening to its ingress and egress rules.
import { useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { K8sNetworkPolicyInfo, K8sNetworkPolicyRule } from "../../commands/k8s/config-network";
import { cellColumn, stateless, textColumn } from "../../components/k8s/columns";
import { LiveList } from "../k8s-shared/live-list";
import { Badge } from "../../components/ui/badge";
import { chevronName } from "../k8s-shared/chevron-name";

function Rules({ title, rules }: { title: string; rules: K8sNetworkPolicyRule[] }) {
  const line = (items: string[]) => (
    <div className="flex flex-wrap gap-1">
      {items.map((x, i) => (
        <Badge key={i} variant="outline" className="font-mono">
          {x}
        </Badge>
      ))}
    </div>
  );
  return (
    <div className="grid gap-1">
      <span className="text-xs font-semibold">{title}</span>
      {rules.length === 0
        ? "-"
        : rules.map((r, i) => (
            <div key={i} className="grid gap-1 rounded-md border p-2">
              {line(r.peers)}
              {line(r.ports)}
            </div>
          ))}
    </div>
  );
}

export default function NetworkPoliciesPage() {
  const { t } = useTranslation("kubernetes");
  const columns = useMemo(
    () => [
      stateless(cellColumn<K8sNetworkPolicyInfo>("name", t("networkPolicy.name"), (p) => p.name, (p) => chevronName(p.name), 240)),
      stateless(cellColumn<K8sNetworkPolicyInfo>("podSelector", t("networkPolicy.podSelector"), (p) => p.podSelector, (p) => <span className="font-mono text-xs">{p.podSelector || "-"}</span>, 240)),
      cellColumn<K8sNetworkPolicyInfo>("policyTypes", t("networkPolicy.policyTypes"), (p) => p.policyTypes.join(","), (p) => (
        <span className="flex gap-1">
          {p.policyTypes.map((x) => (
            <Badge key={x} variant="outline">
              {x}
            </Badge>
          ))}
        </span>
      ), 180),
      textColumn<K8sNetworkPolicyInfo>("age", t("networkPolicy.age"), (p) => p.age, 80),
    ],
    [t],
  );
  return (
    <LiveList<K8sNetworkPolicyInfo>
      kind="NetworkPolicy"
      view="networkpolicy"
      title={t("networkPolicy.title")}
      connectText={t("cluster.connect")}
      columns={columns}
      rowId={(p) => `${p.namespace}/${p.name}`}
      emptyText={() => t("networkPolicy.title")}
      canExpand={() => true}
      renderExpanded={(p) => (
        <div className="grid gap-3">
          <Rules title={t("networkPolicy.ingressRules")} rules={p.ingressRules} />
          <Rules title={t("networkPolicy.egressRules")} rules={p.egressRules} />
        </div>
      )}
    />
  );
}
