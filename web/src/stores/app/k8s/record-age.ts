// The live age of a view record from the list feed. The core writes each record's `age` when it
// converts the object; the page redraws it every minute from the object's creation time, which the
// cache notes here as it takes each record in (read once, not once a minute), so only the age cells
// drawn are redrawn and no record is copied for it.
import { ageSince, creationTime } from "../../../lib/k8s-age";
import type { K8sObject } from "./records";

const created = new WeakMap<object, number>();

/** Notes the creation time of a viewed object's record (objects without a view have none to draw). */
export function noteCreated(object: K8sObject): void {
  const view = (object as { view?: unknown }).view;
  if (typeof view === "object" && view !== null) created.set(view, creationTime(object.metadata.creationTimestamp));
}

/** The record's age at `now`: from its object's creation time, or its own text for a record the cache never held. */
export function liveAge(record: { age: string }, now: number): string {
  const when = created.get(record);
  return when === undefined ? record.age : ageSince(when, now);
}
