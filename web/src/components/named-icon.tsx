// Logos and file-type symbols by "collection:name". They ship with the page code:
// a page registers the few it uses; a name nobody registered is not drawn.
import { cn } from "../lib/utils";

interface IconData {
  body: string;
  width?: number;
  height?: number;
}

const registry = new Map<string, IconData>();

export function registerNamedIcons(icons: Record<string, IconData>): void {
  for (const [name, data] of Object.entries(icons)) registry.set(name, data);
}

export const hasNamedIcon = (icon: string) => registry.has(icon);

export function NamedIcon({ icon, className, size = 16 }: { icon: string; className?: string; size?: number }) {
  const data = registry.get(icon);
  if (!data) return null;
  return (
    <svg
      role="img"
      aria-label={icon}
      width={size}
      height={size}
      viewBox={`0 0 ${data.width ?? 24} ${data.height ?? 24}`}
      className={cn("shrink-0", className)}
      // The bodies come from icon sets bundled at build time, never from outside input.
      dangerouslySetInnerHTML={{ __html: data.body }}
    />
  );
}
