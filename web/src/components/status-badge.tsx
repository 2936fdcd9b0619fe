// States shown as badges, one rule per kind of object.
import { CircleCheck, CircleX, LoaderCircle } from "lucide-react";
import { Badge } from "./ui/badge";

export type BadgeVariant = "default" | "secondary" | "destructive" | "outline" | "success" | "warning" | "danger";

export const containerStateVariant = (state: string): BadgeVariant => (state.toLowerCase() === "running" ? "default" : "outline");

export function workloadStateVariant(state: string): BadgeVariant {
  const s = state.toLowerCase();
  if (s === "running") return "default";
  if (s === "pending") return "secondary";
  if (["failed", "error", "crashloopbackoff", "unknown"].includes(s)) return "destructive";
  return "outline";
}

export function jobStateVariant(state: string): BadgeVariant {
  const s = state.toLowerCase();
  if (s === "complete" || s === "succeeded") return "default";
  if (s === "pending" || s === "running") return "secondary";
  if (s === "failed" || s === "error") return "destructive";
  return "outline";
}

export function composeStateVariant(state: string): BadgeVariant {
  return ({ running: "default", partial: "secondary", stopped: "outline", exited: "destructive" } as const)[state.toLowerCase()] ?? "outline";
}

export const eventTypeVariant = (type: string): BadgeVariant => (type === "Warning" ? "destructive" : "default");

export function StatusBadge({ label, variant }: { label: string; variant: BadgeVariant }) {
  return <Badge variant={variant}>{label}</Badge>;
}

export function BuildStatusBadge({ status, label }: { status: "running" | "success" | "error"; label: string }) {
  if (status === "running")
    return (
      <Badge variant="secondary">
        <LoaderCircle className="animate-spin" /> {label}
      </Badge>
    );
  if (status === "success")
    return (
      <Badge variant="success">
        <CircleCheck /> {label}
      </Badge>
    );
  return (
    <Badge variant="destructive">
      <CircleX /> {label}
    </Badge>
  );
}
