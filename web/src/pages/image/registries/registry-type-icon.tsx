// One icon per registry type.
import { Box, Cloud, Container, GitFork, GitMerge, Server, Ship } from "lucide-react";
import type { RegistryType } from "../../../db/registry-reference";

const ICONS: Record<RegistryType, typeof Box> = {
  dockerhub: Ship,
  quay: Container,
  azure_cr: Cloud,
  ghcr: GitFork,
  gitlab_cr: GitMerge,
  aws_ecr: Cloud,
  custom: Server,
};

export function RegistryTypeIcon({ type, className }: { type: RegistryType; className?: string }) {
  const Icon = ICONS[type] ?? Box;
  return <Icon className={className} aria-hidden />;
}
