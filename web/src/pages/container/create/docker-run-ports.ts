// Published and exposed ports as a docker run line writes them: [address:][hostPort:]containerPort[/protocol],
// each port part a number or a range (8000-8010). A range publishes one binding per port, as
// the docker CLI does; a host range against one container port lets the engine pick a host
// port from it.
import type { PortBinding } from "./create-types";

export interface PortMapping {
  /** "80/tcp" */
  key: string;
  binding: PortBinding;
}

const PROTOCOLS = new Set(["tcp", "udp", "sctp"]);

/** A port number or range: [first, last], or nothing when it does not read. */
function portRange(text: string): [number, number] | undefined {
  const m = /^(\d{1,5})(?:-(\d{1,5}))?$/.exec(text);
  if (!m) return undefined;
  const first = Number(m[1]);
  const last = m[2] === undefined ? first : Number(m[2]);
  return first <= last && last <= 65535 ? [first, last] : undefined;
}

/** "80/udp" as port and protocol; tcp when none is named. */
function protocolOf(text: string): [string, string] | undefined {
  const at = text.lastIndexOf("/");
  if (at < 0) return [text, "tcp"];
  const protocol = text.slice(at + 1).toLowerCase();
  return PROTOCOLS.has(protocol) ? [text.slice(0, at), protocol] : undefined;
}

const IPV4 = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;
function validAddress(ip: string): boolean {
  const v4 = IPV4.exec(ip);
  if (v4) return v4.slice(1).every((n) => Number(n) <= 255);
  return ip.includes(":") && /^[0-9A-Fa-f:.]+$/.test(ip);
}

/** The bindings of one -p value, or nothing when it does not read (ranges of different lengths included). */
export function parsePortSpec(spec: string): PortMapping[] | undefined {
  const parts = spec.split(":").map((p) => p.trim());
  const containerPart = parts.pop() ?? "";
  const hostPart = parts.length ? (parts.pop() as string) : "";
  // What is left is the address; an IPv6 address brings colons of its own, brackets or not.
  let address = parts.join(":");
  if (address.startsWith("[") && address.endsWith("]")) address = address.slice(1, -1);
  if (address && !validAddress(address)) return undefined;

  const split = protocolOf(containerPart);
  if (!split) return undefined;
  const [containerPorts, protocol] = split;
  const container = portRange(containerPorts);
  if (!container) return undefined;
  const host = hostPart ? portRange(hostPart) : undefined;
  if (hostPart && !host) return undefined;

  const count = container[1] - container[0] + 1;
  const hostRangeForOne = host !== undefined && count === 1 && host[1] !== host[0];
  if (host && !hostRangeForOne && host[1] - host[0] + 1 !== count) return undefined;

  const out: PortMapping[] = [];
  for (let i = 0; i < count; i++) {
    const hostPort = !host ? "" : hostRangeForOne ? `${host[0]}-${host[1]}` : String(host[0] + i);
    out.push({ key: `${container[0] + i}/${protocol}`, binding: address ? { HostIp: address, HostPort: hostPort } : { HostPort: hostPort } });
  }
  return out;
}

/** The port keys of one --expose value ("7000-7002/udp" gives three), or nothing when it does not read. */
export function parseExposeSpec(spec: string): string[] | undefined {
  const split = protocolOf(spec.trim());
  const range = split && portRange(split[0]);
  if (!split || !range) return undefined;
  const keys: string[] = [];
  for (let p = range[0]; p <= range[1]; p++) keys.push(`${p}/${split[1]}`);
  return keys;
}
