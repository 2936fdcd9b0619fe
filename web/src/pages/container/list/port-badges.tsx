// The Ports cell: the first mapping as a badge, the others behind a "+N" badge.
import type { ContainerPort } from "../../../commands/container";
import { Badge } from "../../../components/ui/badge";
import { Popover, PopoverContent, PopoverTrigger } from "../../../components/ui/popover";
import { portLabels } from "./container-rules";

export function PortBadges({ ports }: { ports: ContainerPort[] | undefined }) {
  const labels = portLabels(ports);
  if (!labels.length) return <span className="text-muted-foreground">-</span>;
  const [first, ...rest] = labels;
  return (
    <span className="inline-flex items-center gap-1">
      <Badge variant="outline" className="font-mono">
        {first}
      </Badge>
      {rest.length > 0 && (
        <Popover>
          <PopoverTrigger asChild>
            <button type="button" onClick={(e) => e.stopPropagation()}>
              <Badge variant="secondary" className="cursor-pointer">{`+${rest.length}`}</Badge>
            </button>
          </PopoverTrigger>
          <PopoverContent className="flex w-auto max-w-xs flex-wrap gap-1 p-2" onClick={(e) => e.stopPropagation()}>
            {rest.map((label) => (
              <Badge key={label} variant="outline" className="font-mono">
                {label}
              </Badge>
            ))}
          </PopoverContent>
        </Popover>
      )}
    </span>
  );
}
