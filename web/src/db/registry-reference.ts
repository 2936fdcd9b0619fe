// Which stored registry an image reference belongs to.
import { PUBLIC_REGISTRY_HOSTS, PUBLIC_REGISTRY_INDEX } from "../lib/public-registry";

export type RegistryType = "dockerhub" | "quay" | "azure_cr" | "ghcr" | "gitlab_cr" | "aws_ecr" | "custom";

const DOCKER_HUB_NAMES = PUBLIC_REGISTRY_HOSTS;
export const DOCKER_HUB_INDEX = PUBLIC_REGISTRY_INDEX;

/** The registry host (with port) an image reference names, "" for the default registry. */
export function registryPart(reference: string): string {
  const at = reference.indexOf("@");
  const withoutDigest = at >= 0 ? reference.slice(0, at) : reference;
  const parts = withoutDigest.split("/");
  if (parts.length < 2) return "";
  const first = parts[0];
  return first.includes(".") || first.includes(":") || first === "localhost" ? first : "";
}

function isAwsEcr(host: string): boolean {
  const labels = host.split(".");
  return (
    labels.length >= 6 &&
    labels[1] === "dkr" &&
    labels[2] === "ecr" &&
    labels[labels.length - 2] === "amazonaws" &&
    labels[labels.length - 1] === "com"
  );
}

export function registryTarget(part: string): { type: RegistryType; serveraddress: string } {
  const host = part.toLowerCase();
  if (!host || DOCKER_HUB_NAMES.has(host)) return { type: "dockerhub", serveraddress: DOCKER_HUB_INDEX };
  const serveraddress = `https://${part}`;
  if (host === "ghcr.io") return { type: "ghcr", serveraddress };
  if (host === "quay.io") return { type: "quay", serveraddress };
  if (host === "registry.gitlab.com") return { type: "gitlab_cr", serveraddress };
  if (host.endsWith(".azurecr.io")) return { type: "azure_cr", serveraddress };
  if (isAwsEcr(host)) return { type: "aws_ecr", serveraddress };
  return { type: "custom", serveraddress };
}

/** The host (with port) of a stored registry URL, lower-cased: scheme, path and slashes dropped. */
export function urlHost(url: string): string {
  return url
    .trim()
    .replace(/^[a-z][a-z0-9+.-]*:\/\//i, "")
    .split("/")[0]
    .toLowerCase();
}

/** Types whose stored rows may name any host: only a row of the very same host may serve. */
export const HOST_MATCHED_TYPES: ReadonlySet<RegistryType> = new Set(["aws_ecr", "azure_cr", "custom"]);
