import { describe, expect, it } from "vitest";
import type { ComposeProject } from "../../../commands/compose";
import type { ContainerSummary } from "../../../commands/container";
import { batchItemLabel, batchItems, containerRowKey, groupByProject, hasDetails, labelTexts, matchesSearch, portDetail, portLabels } from "./container-rules";

const web: ContainerSummary = {
  Id: "3f2a9c1d0e4b5a6f7e8d9c0b",
  Names: ["shop-web-1", "alias"],
  Image: "nginx:1.27",
  State: "running",
  Status: "Up 3 hours",
  Ports: [
    { IP: "0.0.0.0", PrivatePort: 80, PublicPort: 8080, Type: "tcp" },
    { IP: "::", PrivatePort: 80, PublicPort: 8080, Type: "tcp" },
    { PrivatePort: 9000, Type: "udp" },
  ],
};

describe("search matching", () => {
  it.each([
    ["", true],
    ["   ", true],
    ["SHOP-WEB", true],
    ["  alias ", true],
    ["3f2a9c", true],
    ["nginx:1.27", true],
    ["up 3", true],
    ["RUNNING", true],
    ["8080", true],
    ["8080:80", true],
    ["9000", true],
    ["udp", true],
    ["0.0.0.0", true],
    [":::", false],
    ["9000:", false],
    ["redis", false],
    ["80:8080", false],
  ])("%j matches: %s", (query, expected) => expect(matchesSearch(web, query)).toBe(expected));

  it("a container without any optional field matches only by its id", () => {
    expect(matchesSearch({ Id: "abc123" }, "abc")).toBe(true);
    expect(matchesSearch({ Id: "abc123" }, "undefined")).toBe(false);
  });
});

describe("port labels", () => {
  it.each([
    ["the same mapping on IPv4 and IPv6 once", web.Ports, ["8080:80", "9000"]],
    ["no ports", undefined, []],
    ["records without a private port are dropped", [{ PublicPort: 5000 }, { PrivatePort: 22 }], ["22"]],
    ["several mappings keep their order", [{ PrivatePort: 443, PublicPort: 8443 }, { PrivatePort: 80, PublicPort: 8080 }, { PrivatePort: 443, PublicPort: 8443 }], ["8443:443", "8080:80"]],
  ])("%s", (_, ports, labels) => expect(portLabels(ports)).toEqual(labels));

  it.each([
    [{ IP: "0.0.0.0", PrivatePort: 80, PublicPort: 8080, Type: "tcp" }, "0.0.0.0:8080 80/tcp"],
    [{ PrivatePort: 9000, Type: "udp" }, " 9000/udp"],
  ])("the details badge of %j reads %j", (port, text) => expect(portDetail(port)).toBe(text));
});

describe("row keys and details", () => {
  it.each([
    [{ Id: "abc", Names: ["web"] }, 3, "abc"],
    [{ Id: "", Names: ["web"] }, 3, "web"],
    [{ Id: "", Names: [] }, 3, "row-3"],
  ])("%j at %d is keyed %s", (c, i, key) => expect(containerRowKey(c as ContainerSummary, i)).toBe(key));

  it.each([
    [{ Id: "a" }, false],
    [{ Id: "a", Ports: [] , Labels: {}, NetworkSettings: { Networks: {} } }, false],
    [{ Id: "a", Ports: [{ PrivatePort: 80 }] }, true],
    [{ Id: "a", Labels: { tier: "web" } }, true],
    [{ Id: "a", NetworkSettings: { Networks: { bridge: {} } } }, true],
  ])("%j can expand: %s", (c, expected) => expect(hasDetails(c as ContainerSummary)).toBe(expected));

  it("labels are listed shortest first", () => {
    expect(labelTexts({ "com.docker.compose.project": "shop", a: "b", tier: "web" })).toEqual(["a=b", "tier=web", "com.docker.compose.project=shop"]);
  });
});

describe("batch items", () => {
  it("are the distinct first names, the Id for a row without one", () => {
    const rows: ContainerSummary[] = [{ Id: "1", Names: ["web", "alias"] }, { Id: "2", Names: [] }, { Id: "3" }, { Id: "4", Names: ["web"] }];
    expect(batchItems(rows)).toEqual(["web", "2", "3"]);
  });

  it.each([
    ["web", "web"],
    ["//web", "web"],
    ["/app/db", "app/db"],
    ["///", "Unnamed Container"],
    ["", "Unnamed Container"],
  ])("%j is listed as %j", (item, label) => expect(batchItemLabel(item, "Unnamed Container")).toBe(label));
});

describe("grouping by compose project", () => {
  const project = (name: string, containerCount = 1): ComposeProject => ({ name, status: "running", configFiles: null, workingDir: null, containerCount, runningCount: 0 });
  const member = (id: string, projectName: string, service?: string): ContainerSummary => ({
    Id: id,
    Labels: { "com.docker.compose.project": projectName, ...(service === undefined ? {} : { "com.docker.compose.service": service }) },
  });

  it("makes one group per listed project in its order, members by service, the rest standalone", () => {
    const containers = [member("w", "shop", "web"), { Id: "solo" }, member("d", "shop", "db"), member("x", "shop"), member("b", "blog", "web"), member("ghost", "gone", "web")];
    const groups = groupByProject(containers, [project("shop", 3), project("blog"), project("idle", 2)]);
    expect(groups.projects.map((g) => [g.project.name, g.containers.map((c) => c.Id)])).toEqual([
      ["shop", ["x", "d", "w"]],
      ["blog", ["b"]],
      ["idle", []],
    ]);
    expect(groups.standalone.map((c) => c.Id)).toEqual(["solo"]);
  });

  it("has nothing to show without projects and containers", () => {
    expect(groupByProject([], [])).toEqual({ projects: [], standalone: [] });
  });
});
