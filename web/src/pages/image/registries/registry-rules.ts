// The registry types with their forms, the address of an AWS registry made from its account
// and region, and how the push dialog's tag field names the image and its tag.
import { DOCKER_HUB_INDEX, type RegistryType } from "../../../db/registry-reference";

export type SecretKind = "accessToken" | "password" | "personalAccessToken" | "deployToken" | "secretAccessKey";

export interface RegistryTypeInfo {
  type: RegistryType;
  /** A product name, or a translation key for the one type that has none. */
  label: string;
  translated?: boolean;
  /** "hidden": the default address is stored; "aws": account and region make it. */
  address: "shown" | "hidden" | "aws";
  defaultUrl: string;
  secret: SecretKind;
  urlPlaceholder?: string;
}

const AWS_DOMAIN = ".amazonaws.com";

/** In the order the add dialog shows them. */
export const REGISTRY_TYPES: RegistryTypeInfo[] = [
  { type: "dockerhub", label: "Docker Hub", address: "hidden", defaultUrl: DOCKER_HUB_INDEX, secret: "accessToken" },
  { type: "quay", label: "Quay.io", address: "hidden", defaultUrl: "https://quay.io", secret: "password" },
  { type: "azure_cr", label: "Azure Container Registry", address: "shown", defaultUrl: "", secret: "password", urlPlaceholder: "https://myregistry.azurecr.io" },
  { type: "ghcr", label: "GitHub Container Registry", address: "hidden", defaultUrl: "https://ghcr.io", secret: "personalAccessToken" },
  { type: "gitlab_cr", label: "GitLab Container Registry", address: "hidden", defaultUrl: "https://registry.gitlab.com", secret: "deployToken" },
  { type: "aws_ecr", label: "AWS ECR", address: "aws", defaultUrl: "", secret: "secretAccessKey" },
  { type: "custom", label: "registries.types.custom", translated: true, address: "shown", defaultUrl: "", secret: "password", urlPlaceholder: "https://registry.example.com" },
];

export function typeInfo(type: string): RegistryTypeInfo {
  return REGISTRY_TYPES.find((t) => t.type === type) ?? REGISTRY_TYPES[REGISTRY_TYPES.length - 1];
}

/** Account and region read back from an AWS registry address. */
export function awsParts(url: string): { account: string; region: string } {
  const rest = url.startsWith("https://") ? url.slice("https://".length) : "";
  const at = rest.indexOf(".dkr.ecr.");
  if (at < 0) return { account: "", region: "" };
  const after = rest.slice(at + ".dkr.ecr.".length);
  const end = after.indexOf(AWS_DOMAIN);
  return { account: rest.slice(0, at), region: end < 0 ? "" : after.slice(0, end) };
}

/** The address of an AWS registry; empty until both parts are given. */
export function awsUrl(account: string, region: string): string {
  if (!account || !region) return "";
  return `https://${account}.dkr.ecr.${region}${AWS_DOMAIN}`;
}

/**
 * The push dialog's field as image and tag: the text after the last ":" is the tag only when
 * that ":" follows the last "/" (a ":" before it belongs to a registry port) and is not the
 * first character; otherwise the whole text is pushed without a tag.
 */
export function splitPushTag(text: string): { image: string; tag?: string } {
  const colon = text.lastIndexOf(":");
  const slash = text.lastIndexOf("/");
  if (colon > 0 && colon > slash) return { image: text.slice(0, colon), tag: text.slice(colon + 1) };
  return { image: text };
}
