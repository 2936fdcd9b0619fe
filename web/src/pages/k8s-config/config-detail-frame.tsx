// The frame of the ConfigMap and Secret pages: the object the address names, loaded with its
// events; its header with Delete and Refresh; the Data tab (cards, labels, annotations and the
// page's own data table), its YAML and its events; and the deletion. Only the data differs.
import { useState, type ReactNode } from "react";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { toast } from "sonner";
import type { K8sEventInfo } from "../../commands/generated/types";
import { getErrorMessage, parseAppError } from "../../commands/errors";
import { DeleteConfirm, DetailHeader, DetailPlaceholder, EventsTable, InfoCard, PairSection, Section, YamlTab } from "../../components/k8s/detail-parts";
import { PageContainer } from "../../components/page-container";
import { RefreshButton } from "../../components/refresh-button";
import { Button } from "../../components/ui/button";
import { TabButtons } from "../../components/ui/tabs";
import { dash } from "../../lib/format";
import { cn } from "../../lib/utils";
import { useAppStore } from "../../stores/app";
import { CONFLICT_TEXT } from "./conflict";
import { useDetailLoad } from "./use-detail-load";

export type ConfigKind = "ConfigMap" | "Secret";

interface ConfigObject {
  name: string;
  namespace: string;
  labels: Record<string, string>;
  annotations: Record<string, string>;
  uid: string;
  resourceVersion: string;
  creationTimestamp: string | null;
  /** A secret's type, shown as a card of its own. */
  type?: string;
}

/** The object this page's address names (an earlier selection's is not shown), with its events. */
export function useConfigObject<D extends ConfigObject>(kind: ConfigKind, read: (cluster: string, namespace: string, name: string) => Promise<D>) {
  const name = useParams().name ?? "";
  const namespace = useSearchParams()[0].get("namespace") || "default";
  const cluster = useAppStore.use.currentK8sClusterId();
  const [detail, setDetail] = useState<D | null>(null);
  const [events, setEvents] = useState<K8sEventInfo[]>([]);
  const load = useDetailLoad(cluster, namespace, name, kind, read, setDetail, setEvents, `Failed to load ${kind}: `);
  const shown = detail && detail.name === name && detail.namespace === namespace ? detail : null;
  return { cluster, shown, setDetail, events, load };
}

/** Saves the data against the version loaded; a failure is told and thrown again, so the table stays in edit. */
export async function saveConfigData(kind: ConfigKind, update: () => Promise<string>, saved: (version: string) => void) {
  try {
    saved(await update());
    toast.success(`${kind} updated`);
  } catch (error) {
    if (parseAppError(error).type === "Conflict") toast.error(CONFLICT_TEXT);
    else toast.error(`Failed to update ${kind}: ${getErrorMessage(error)}`);
    throw error;
  }
}

const TABS = [
  { id: "data", label: "Data" },
  { id: "yaml", label: "YAML" },
  { id: "events", label: "Events" },
] as const;

export function ConfigDetailFrame<D extends ConfigObject>({
  kind,
  resourceType,
  listRoute,
  cluster,
  shown,
  events,
  load,
  remove,
  dataTestId,
  data,
}: {
  kind: ConfigKind;
  resourceType: string;
  listRoute: string;
  cluster: string | null;
  shown: D | null;
  events: K8sEventInfo[];
  load(): Promise<void>;
  remove(cluster: string, object: D): Promise<void>;
  dataTestId: string;
  data(cluster: string, object: D): ReactNode;
}) {
  const navigate = useNavigate();
  const [confirming, setConfirming] = useState(false);
  const [tab, setTab] = useState<(typeof TABS)[number]["id"]>("data");

  if (!cluster) return <DetailPlaceholder text={`Connect a cluster to view ${kind}s`} />;
  if (!shown) return <DetailPlaceholder text={`Loading ${kind}...`} />;

  async function confirmDelete(object: D, from: string) {
    setConfirming(false);
    try {
      await remove(from, object);
      toast.success(`${kind} deleted`);
      navigate(listRoute);
    } catch (error) {
      toast.error(`Failed to delete ${kind}: ${getErrorMessage(error)}`);
    }
  }

  const cards: [string, ReactNode, boolean][] = [
    ["Name", shown.name, false],
    ["Namespace", shown.namespace, false],
    ...(shown.type !== undefined ? [["Type", shown.type, false] as [string, ReactNode, boolean]] : []),
    ["Created", dash(shown.creationTimestamp), false],
    ["Resource Version", shown.resourceVersion, true],
  ];
  return (
    <PageContainer className="gap-4 overflow-y-auto">
      <DetailHeader title={shown.name}>
        <Button variant="destructive" size="sm" onClick={() => setConfirming(true)}>
          Delete
        </Button>
        <RefreshButton onRefresh={load} />
      </DetailHeader>
      <TabButtons tabs={[...TABS]} chosen={tab} onChoose={setTab} />
      {tab === "data" && (
        <div className="grid gap-4" role="tabpanel">
          <div className={cn("grid grid-cols-2 gap-3", cards.length === 5 ? "lg:grid-cols-5" : "lg:grid-cols-4")}>
            {cards.map(([label, value, mono]) => (
              <InfoCard key={label} label={label} value={value} mono={mono} />
            ))}
          </div>
          <PairSection title="Labels" pairs={shown.labels} />
          <PairSection title="Annotations" pairs={shown.annotations} oneLine />
          <Section title="Data" testId={dataTestId}>
            {data(cluster, shown)}
          </Section>
        </div>
      )}
      {tab === "yaml" && <YamlTab clusterId={cluster} apiVersion="v1" resourceType={resourceType} name={shown.name} namespace={shown.namespace} onApplied={() => void load()} />}
      {tab === "events" && <EventsTable events={events} />}
      <DeleteConfirm
        open={confirming}
        title={`Delete ${kind}`}
        name={shown.name}
        namespace={shown.namespace}
        onCancel={() => setConfirming(false)}
        onDelete={() => void confirmDelete(shown, cluster)}
      />
    </PageContainer>
  );
}
