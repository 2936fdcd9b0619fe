// The icons a host can carry, by category, and how one is drawn: a registered logo when the
// page has it, a generic glyph otherwise.
import { HardDrive, Server } from "lucide-react";
import { hasNamedIcon, NamedIcon } from "../../components/named-icon";
import { cn } from "../../lib/utils";

export const HOST_ICON_CATEGORIES: Record<"OS" | "Language" | "Server" | "Other", string[]> = {
  OS: ["mdi:ubuntu", "mdi:centos", "mdi:debian", "mdi:redhat", "mdi:windows", "mdi:arch", "mdi:linux", "mdi:apple", "simple-icons:nixos", "ri:coreos-line"],
  Language: [
    "mdi:language-swift",
    "mdi:language-typescript",
    "mdi:language-javascript",
    "mdi:language-python",
    "mdi:language-java",
    "mdi:language-csharp",
    "mdi:language-php",
    "mdi:language-go",
    "mdi:language-ruby",
    "mdi:language-kotlin",
    "mdi:language-rust",
  ],
  Server: [
    "simple-icons:pm2",
    "mdi:nodejs",
    "simple-icons:apache",
    "file-icons:jenkins",
    "simple-icons:rabbitmq",
    "devicon-plain:redis",
    "lineicons:mongodb",
    "lineicons:mysql",
    "lineicons:postgresql",
    "simple-icons:elasticsearch",
    "devicon-plain:grafana",
    "simple-icons:caddy",
    "simple-icons:prometheus",
    "simple-icons:nginx",
    "mdi:database",
  ],
  Other: ["mdi:docker", "mdi:kubernetes"],
};
export const ALL_HOST_ICONS = Object.values(HOST_ICON_CATEGORIES).flat();

export const randomHostIcon = () => ALL_HOST_ICONS[Math.floor(Math.random() * ALL_HOST_ICONS.length)];

export function HostIcon({ icon, className, size = 16 }: { icon: string; className?: string; size?: number }) {
  if (hasNamedIcon(icon)) return <NamedIcon icon={icon} className={className} size={size} />;
  const Glyph = icon === "carbon:image-store-local" ? HardDrive : Server;
  return <Glyph aria-label={icon} className={cn("shrink-0", className)} style={{ width: size, height: size }} />;
}
