// Pieces every Kubernetes detail page is made of: the header with its back button, the page
// while its record loads, cards and tiles of label and value, sections under a sticky heading,
// key-value and event tables, the Overview/YAML tabs and the delete confirmation. Each page
// passes its own texts (translated or not), so one piece serves them all.
import { useState, type ReactNode } from "react";
import { ArrowLeft } from "lucide-react";
import { useNavigate } from "react-router";
import type { K8sEventInfo } from "../../commands/generated/types";
import { dash } from "../../lib/format";
import { cn } from "../../lib/utils";
import { PageContainer } from "../page-container";
import { StickyHeading } from "../sticky-heading";
import { eventTypeVariant, StatusBadge } from "../status-badge";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "../ui/alert-dialog";
import { Button } from "../ui/button";
import { TabButtons } from "../ui/tabs";
import { Table, TableBody, TableCell, TableHead, TableHeader, TableRow } from "../ui/table";
import { ResourceYamlPanel, type ResourceYamlPanelProps } from "./resource-yaml-panel";

/** The title, a badge beside it and the page's actions; `backLabel` null leaves the back button out. */
export function DetailHeader({ title, badge, backLabel = "Back", children }: { title: ReactNode; badge?: ReactNode; backLabel?: string | null; children?: ReactNode }) {
  const navigate = useNavigate();
  return (
    <div className="flex flex-wrap items-center justify-between gap-3">
      <div className="flex min-w-0 items-center gap-2">
        {backLabel !== null && (
          <Button variant="ghost" size="icon" aria-label={backLabel} onClick={() => navigate(-1)}>
            <ArrowLeft />
          </Button>
        )}
        <h1 className="truncate text-xl font-semibold tracking-tight">{title}</h1>
        {badge}
      </div>
      <div className="flex items-center gap-1">{children}</div>
    </div>
  );
}

/** The page while no record is there: one muted line. */
export function DetailPlaceholder({ text }: { text: string }) {
  return (
    <PageContainer>
      <p className="m-auto text-muted-foreground" data-testid="detail-placeholder">
        {text}
      </p>
    </PageContainer>
  );
}

export function InfoCard({ label, value, mono = false }: { label: string; value: ReactNode; mono?: boolean }) {
  return (
    <div className="grid gap-1 rounded-md border p-3">
      <span className="text-xs uppercase text-muted-foreground">{label}</span>
      <span className={cn("break-all text-sm font-medium", mono && "font-mono text-xs")}>{value}</span>
    </div>
  );
}

/** A muted label over its value. */
export function Field({ label, value }: { label: string; value: ReactNode }) {
  return (
    <div className="grid gap-0.5">
      <span className="text-xs text-muted-foreground">{label}</span>
      <span className="break-all text-sm">{value}</span>
    </div>
  );
}

/** Fields in one bordered box, four to a row on wide screens (or `columns`). */
export function Tiles({ items, testId, columns = 4 }: { items: [string, ReactNode][]; testId: string; columns?: 3 | 4 }) {
  return (
    <div className={cn("grid grid-cols-2 gap-3 rounded-md border p-3", columns === 3 ? "md:grid-cols-3" : "md:grid-cols-4")} data-testid={testId}>
      {items.map(([label, value]) => (
        <Field key={label} label={label} value={value} />
      ))}
    </div>
  );
}

export function Section({ title, children, testId }: { title: string; children: ReactNode; testId?: string }) {
  return (
    <section className="grid gap-2" data-testid={testId}>
      <StickyHeading>{title}</StickyHeading>
      {children}
    </section>
  );
}

/** Key and value columns, one row per entry; `oneLine` cuts values to one line (the whole value in its tooltip). */
export function PairTable({
  pairs,
  oneLine = false,
  testId,
  heads = ["Key", "Value"],
}: {
  pairs: Record<string, string>;
  oneLine?: boolean;
  testId?: string;
  heads?: readonly [string, string];
}) {
  return (
    <div className="rounded-md border" data-testid={testId}>
      <Table>
        <TableHeader>
          <TableRow>
            <TableHead className="w-2/5">{heads[0]}</TableHead>
            <TableHead>{heads[1]}</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {Object.entries(pairs).map(([k, v]) => (
            <TableRow key={k}>
              <TableCell className="break-all font-mono text-xs">{k}</TableCell>
              <TableCell className={cn("font-mono text-xs", oneLine ? "max-w-md truncate" : "break-all whitespace-normal")} title={oneLine ? v : undefined}>
                {v}
              </TableCell>
            </TableRow>
          ))}
        </TableBody>
      </Table>
    </div>
  );
}

/** Labels, annotations or any other map under its heading, only when it has entries. */
export function PairSection({ title, ...table }: { title: string } & Parameters<typeof PairTable>[0]) {
  if (!Object.keys(table.pairs).length) return null;
  return (
    <Section title={title}>
      <PairTable {...table} />
    </Section>
  );
}

export interface EventHeads {
  type: string;
  reason: string;
  /** Given, a column of the object each event names follows the reason. */
  object?: string;
  message: string;
  count: string;
  lastSeen: string;
}

const EVENT_HEADS: EventHeads = { type: "Type", reason: "Reason", message: "Message", count: "Count", lastSeen: "Last Seen" };

/** The events, newest as the caller sorted them; `empty` is the row shown when there are none. */
export function EventsTable({ events, heads = EVENT_HEADS, testId = "events", empty = "No events found" }: { events: readonly K8sEventInfo[]; heads?: EventHeads; testId?: string; empty?: string }) {
  const columns = heads.object === undefined ? 5 : 6;
  return (
    <div className="rounded-md border" data-testid={testId}>
      <Table>
        <TableHeader className="sticky top-0 bg-background">
          <TableRow>
            <TableHead>{heads.type}</TableHead>
            <TableHead>{heads.reason}</TableHead>
            {heads.object !== undefined && <TableHead>{heads.object}</TableHead>}
            <TableHead>{heads.message}</TableHead>
            <TableHead>{heads.count}</TableHead>
            <TableHead>{heads.lastSeen}</TableHead>
          </TableRow>
        </TableHeader>
        <TableBody>
          {events.length === 0 ? (
            <TableRow>
              <TableCell colSpan={columns} className="text-center text-muted-foreground">
                {empty}
              </TableCell>
            </TableRow>
          ) : (
            events.map((e, i) => (
              <TableRow key={i} data-testid="event-row">
                <TableCell>{e.eventType ? <StatusBadge label={e.eventType} variant={eventTypeVariant(e.eventType)} /> : "-"}</TableCell>
                <TableCell>{dash(e.reason)}</TableCell>
                {heads.object !== undefined && <TableCell className="max-w-xs truncate">{e.involvedObject}</TableCell>}
                <TableCell className="max-w-md whitespace-normal break-words">{dash(e.message)}</TableCell>
                <TableCell>{dash(e.count)}</TableCell>
                <TableCell>{dash(e.lastTimestamp)}</TableCell>
              </TableRow>
            ))
          )}
        </TableBody>
      </Table>
    </div>
  );
}

/** The events under their heading, only when there are some. */
export function EventsSection({ title, ...table }: { title: string } & Omit<Parameters<typeof EventsTable>[0], "empty">) {
  if (!table.events.length) return null;
  return (
    <Section title={title}>
      <EventsTable {...table} />
    </Section>
  );
}

/** The Overview tab first, then the object's YAML (its view reads the record again after an apply). */
export function DetailTabs({ labels, overview, yaml }: { labels: readonly [string, string]; overview: ReactNode; yaml: ResourceYamlPanelProps }) {
  const [tab, setTab] = useState<"overview" | "yaml">("overview");
  return (
    <>
      <TabButtons
        tabs={[
          { id: "overview", label: labels[0] },
          { id: "yaml", label: labels[1] },
        ]}
        chosen={tab}
        onChoose={setTab}
      />
      {tab === "overview" ? (
        <div className="grid gap-4" role="tabpanel">
          {overview}
        </div>
      ) : (
        <YamlTab {...yaml} />
      )}
    </>
  );
}

export function YamlTab(props: ResourceYamlPanelProps) {
  return (
    <div role="tabpanel" className="min-h-[400px]">
      <ResourceYamlPanel {...props} />
    </div>
  );
}

/** "Delete {name} from namespace {namespace}?" with Cancel and a destructive Delete. */
export function DeleteConfirm({
  open,
  title,
  name,
  namespace,
  onCancel,
  onDelete,
}: {
  open: boolean;
  title: string;
  name: string;
  namespace: string;
  onCancel(): void;
  onDelete(): void;
}) {
  return (
    <AlertDialog open={open} onOpenChange={(o) => !o && onCancel()}>
      <AlertDialogContent>
        <AlertDialogHeader>
          <AlertDialogTitle>{title}</AlertDialogTitle>
          <AlertDialogDescription>{`Delete ${name} from namespace ${namespace}?`}</AlertDialogDescription>
        </AlertDialogHeader>
        <AlertDialogFooter>
          <AlertDialogCancel>Cancel</AlertDialogCancel>
          <AlertDialogAction className="bg-destructive text-destructive-foreground hover:bg-destructive/90" onClick={onDelete}>
            Delete
          </AlertDialogAction>
        </AlertDialogFooter>
      </AlertDialogContent>
    </AlertDialog>
  );
}

/** The path of a detail page: its base, the name as one segment, the namespace in the query. */
export const detailPath = (base: string, name: string, namespace: string) => `${base}/${encodeURIComponent(name)}?namespace=${encodeURIComponent(namespace)}`;

/** The resource YAML page of one object. */
export const yamlPath = (yamlRoute: string, resource: string, name: string, namespace?: string) =>
  `${yamlRoute}?${new URLSearchParams({ resource, name, ...(namespace !== undefined ? { namespace } : {}) }).toString()}`;
