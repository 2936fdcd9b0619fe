import { describe, expect, it } from "vitest";
import type { EngineEvent } from "../../commands/events";
import type { EventFilter } from "../../stores/app";
import { displayForm, exportFileName, exportOptions, filterEvents, kindCounts, splitList } from "./event-view";
import { applyTimeChoice, rangeLabel, toLocalInput, fromLocalInput } from "./time-range";

const web: EngineEvent = {
  Type: "container",
  Action: "start",
  Actor: { ID: "abcdef0123456789", Attributes: { name: "web-1", image: "registry.local/nginx:1.25" } },
  time: 1000,
};
const db: EngineEvent = { Type: "container", Action: "die", Actor: { ID: "99990000", Attributes: { name: "db", image: "postgres:16", exitCode: "1" } }, time: 2000 };
const pull: EngineEvent = { Type: "image", Action: "pull", Actor: { ID: "nginx:latest", Attributes: { name: "nginx" } }, timeNano: 3_500_000_000_000 };
const net: EngineEvent = { Type: "network", Action: "connect", Actor: { ID: "n1", Attributes: { container: "abcdef0123456789", name: "bridge" } } };
const ALL = [web, db, pull, net];
const f = (partial: Partial<EventFilter>): EventFilter => ({ types: [], actions: [], containers: [], images: [], ...partial });
const names = (list: EngineEvent[]) => list.map((e) => e.Actor?.Attributes?.name);

describe("the page's filter", () => {
  it.each<[string, Partial<EventFilter>, string, (string | undefined)[]]>([
    ["nothing", {}, "", ["web-1", "db", "nginx", "bridge"]],
    ["two kinds, any case", { types: ["Image", "network"] }, "", ["nginx", "bridge"]],
    ["an action", { actions: ["DIE"] }, "", ["db"]],
    ["part of a container id", { containers: ["CDEF01"] }, "", ["web-1", "bridge"]],
    ["a container name", { containers: ["nomatch", "db"] }, "", ["db"]],
    ["part of an image", { images: ["nginx"] }, "", ["web-1"]],
    ["since, inclusive, timeNano in seconds", { since: 2000 }, "", ["db", "nginx"]],
    ["until, an event without time counts as 0", { until: 1000 }, "", ["web-1", "bridge"]],
    ["search in the display form", {}, "EXITCODE\":\"1", ["db"]],
    ["search finds the lower-cased id key", {}, '"id":"n1"', ["bridge"]],
    ["blank search", {}, "   ", ["web-1", "db", "nginx", "bridge"]],
  ])("%s", (_name, filter, search, expected) => {
    expect(names(filterEvents(ALL, f(filter), search))).toEqual(expected);
  });

  it("counts the shown events per kind", () => {
    expect(kindCounts(ALL)).toEqual({ total: 4, container: 2, image: 1, network: 1, volume: 0 });
  });

  it("shows keys with a lower first letter, ID as id, at every depth", () => {
    expect(displayForm(web)).toEqual({ type: "container", action: "start", actor: { id: "abcdef0123456789", attributes: { name: "web-1", image: "registry.local/nginx:1.25" } }, time: 1000 });
  });
});

describe("export", () => {
  it("passes the window and a single type or action; several types export every kind", () => {
    expect(exportOptions(f({ types: ["container"], actions: ["start", "die"], containers: ["web"], since: 5, until: 9 }))).toEqual({ since: 5, until: 9, eventType: "container" });
    expect(exportOptions(f({ types: ["container", "image"] }))).toEqual({});
  });

  it("names the file after the UTC time, safe for file systems", () => {
    expect(exportFileName(new Date(Date.UTC(2024, 4, 1, 10, 20, 30, 123)), "csv")).toBe("events_2024-05-01T10-20-30-123Z.csv");
  });

  it("splits comma lists, dropping blanks", () => expect(splitList(" web, ,db ,")).toEqual(["web", "db"]));
});

describe("time window", () => {
  const now = 1_700_000_000;
  it.each([
    [{ preset: "15m" as const, since: "", until: "" }, { since: now - 900, until: undefined }],
    [{ preset: null, since: "", until: "" }, { since: undefined, until: undefined }],
    [{ preset: null, since: toLocalInput(now - 60), until: "" }, { since: now - 60, until: undefined }],
  ])("%j applies %j", (choice, expected) => {
    const out = applyTimeChoice(choice, now)!;
    // Inputs hold whole minutes.
    expect(out.since === undefined ? undefined : Math.floor(out.since / 60)).toBe(expected.since === undefined ? undefined : Math.floor(expected.since / 60));
    expect(out.until).toBe(expected.until);
  });

  it("refuses bounds the wrong way round", () => {
    expect(applyTimeChoice({ preset: null, since: toLocalInput(now), until: toLocalInput(now - 3600) }, now)).toBeNull();
  });

  it("labels the window as MM/dd HH:mm", () => {
    const since = fromLocalInput("2024-05-01T10:20")!;
    const until = fromLocalInput("2024-05-02T08:05")!;
    expect(rangeLabel(since, until)).toBe("05/01 10:20 - 05/02 08:05");
    expect(rangeLabel(undefined, undefined)).toBeNull();
  });
});
