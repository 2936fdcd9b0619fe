import { describe, expect, it } from "vitest";
import {
  buildCreateBody,
  byPinThenUpdate,
  defaultContainerName,
  envToText,
  parseComposeServices,
  parseEnvText,
  parseOverrides,
  parsePortsText,
  portsToText,
  stackProjectName,
} from "./template-rules";

describe("template form texts", () => {
  it.each([
    ["8080:80", { "80/tcp": [{ HostPort: "8080" }] }],
    ["53:53/udp", { "53/udp": [{ HostPort: "53" }] }],
    ["80", {}],
    // The address is no host port: it binds the port to that address.
    ["127.0.0.1:8080:80", { "80/tcp": [{ HostIp: "127.0.0.1", HostPort: "8080" }] }],
    ["[::1]:9000:9000/udp", { "9000/udp": [{ HostIp: "::1", HostPort: "9000" }] }],
    ["\n  8080:80  \n\n", { "80/tcp": [{ HostPort: "8080" }] }],
  ])("reads the port line %j", (text, bindings) => {
    expect(parsePortsText(text)).toEqual(bindings);
  });

  it("writes bindings back as lines that read the same", () => {
    const text = "127.0.0.1:8080:80/tcp\n[::1]:9000:9000/udp\n53:53/udp";
    expect(parsePortsText(portsToText(parsePortsText(text)))).toEqual(parsePortsText(text));
  });

  it("keeps no value of a secret entry and splits at the first =", () => {
    expect(parseEnvText("A=1\n\n  B=x=y #secret \n#secret C = z\nPLAIN\n=orphan")).toEqual([
      { key: "A", value: "1", secret: false },
      { key: "B", value: "", secret: true },
      { key: "C", value: "", secret: true },
      { key: "PLAIN", value: "", secret: false },
    ]);
    expect(parseEnvText("K=a=b")).toEqual([{ key: "K", value: "a=b", secret: false }]);
    expect(parseEnvText(envToText([{ key: "A", value: "1", secret: false }, { key: "S", value: "old", secret: true }]))).toEqual([
      { key: "A", value: "1", secret: false },
      { key: "S", value: "", secret: true },
    ]);
  });

  it.each([
    ["My Web  App", "my-web-app-42"],
    ["Redis (cache)", "redis-cache-42"],
    ["--Odd__Name..", "odd__name..-42"],
    ["日本", "template-42"],
    ["nginx", "nginx-42"],
  ])("names a container deployed from %j one the engine accepts", (name, expected) => {
    const made = defaultContainerName(name, 42);
    expect(made).toBe(expected);
    expect(made).toMatch(/^[a-zA-Z0-9][a-zA-Z0-9_.-]+$/);
  });

  it.each([
    ["My Stack (beta)", "my-stack-beta"],
    ["--Prod__DB--", "prod-db"],
    ["My Stack!", "my-stack"],
  ])("proposes the project name of %j", (name, project) => {
    expect(stackProjectName(name)).toBe(project);
  });

  it("reads overrides line by line, later keys winning", () => {
    expect(parseOverrides("FOO=bar=baz\n#comment\nBAR\n=x\n FOO = again ")).toEqual({ FOO: "again", BAR: "" });
    expect(parseOverrides("FOO=bar=baz")).toEqual({ FOO: "bar=baz" });
    // A variable named like an object's own inner names is a variable, not the prototype.
    const odd = parseOverrides("__proto__=x\nconstructor=y");
    expect(Object.keys(odd)).toEqual(["__proto__", "constructor"]);
    expect(Object.getPrototypeOf(odd)).toBe(Object.prototype);
  });
});

describe("compose services", () => {
  it.each([
    ["services:\n  web: {image: nginx}\n  db: {image: pg}\nvolumes:\n  data: {}\n", ["web", "db"], []],
    ["version: '3'\napp:\n  image: x\nx-common:\n  a: 1\n", ["app"], []],
    ["services:\n  web: {image: a}\n  db: {image: b}\nx-common: {a: 1}\n", ["web", "db"], []],
    ["services:\n  '2': {image: a}\n  '1': {image: b}\n", ["2", "1"], []],
    ["services:\n  a: text\n", [], ["No valid services found in compose file"]],
    ["services: 3\n", [], ["No services found in compose file"]],
    ["- a\n- b\n", [], ["Invalid YAML: not an object"]],
  ])("finds the services of %j", (text, services, warnings) => {
    expect(parseComposeServices(text)).toEqual({ services, warnings });
  });

  it("names the parser's complaint for text that is not YAML", () => {
    const { services, warnings } = parseComposeServices("services: [\n");
    expect(services).toEqual([]);
    expect(warnings[0]).toMatch(/^YAML parse error: /);
  });
});

describe("deployment body and order", () => {
  it("sends the typed secret values and only the fields a container needs", () => {
    const body = buildCreateBody(
      {
        Image: "redis:7",
        Env: [
          { key: "A", value: "1", secret: false },
          { key: "PASS", value: "stale", secret: true },
        ],
        HostConfig: { PortBindings: { "6379/tcp": [{ HostPort: "6379" }] } },
        Labels: { kept: "no" },
      },
      { PASS: "typed" },
    );
    expect(body.Env).toEqual(["A=1", "PASS=typed"]);
    expect(body).not.toHaveProperty("Labels");
    expect(body.HostConfig).toMatchObject({ NetworkMode: "", RestartPolicy: { Name: "" } });
    expect(buildCreateBody({}, {})).not.toHaveProperty("Env");
  });

  it("lists pinned records first, then the newest change", () => {
    const list = [
      { id: "old-pinned", pinned: true, updatedAt: "2025-01-01T00:00:00.000Z" },
      { id: "new", pinned: false, updatedAt: "2025-03-01T00:00:00.000Z" },
      { id: "newer-pinned", pinned: true, updatedAt: "2025-02-01T00:00:00.000Z" },
      { id: "old", pinned: false, updatedAt: "2024-01-01T00:00:00.000Z" },
    ];
    expect(byPinThenUpdate(list).map((r) => r.id)).toEqual(["newer-pinned", "old-pinned", "new", "old"]);
  });
});
