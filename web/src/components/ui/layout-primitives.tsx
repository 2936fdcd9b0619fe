// Tabs, scroll areas, collapsibles and the breadcrumb.
import { Collapsible as CollapsiblePrimitive, ScrollArea as ScrollPrimitive, Slot, Tabs as TabsPrimitive } from "radix-ui";
import { ChevronRight } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "../../lib/utils";

export const Tabs = TabsPrimitive.Root;
export const TabsList = ({ className, ...p }: ComponentProps<typeof TabsPrimitive.List>) => (
  <TabsPrimitive.List className={cn("inline-flex h-9 items-center justify-center rounded-lg bg-muted p-1 text-muted-foreground", className)} {...p} />
);
export const TabsTrigger = ({ className, ...p }: ComponentProps<typeof TabsPrimitive.Trigger>) => (
  <TabsPrimitive.Trigger
    className={cn(
      "inline-flex items-center justify-center whitespace-nowrap rounded-md px-3 py-1 text-sm font-medium transition-all outline-none disabled:pointer-events-none disabled:opacity-50 data-[state=active]:bg-background data-[state=active]:text-foreground data-[state=active]:shadow",
      className,
    )}
    {...p}
  />
);
export const TabsContent = ({ className, ...p }: ComponentProps<typeof TabsPrimitive.Content>) => (
  <TabsPrimitive.Content className={cn("mt-2 outline-none", className)} {...p} />
);

export function ScrollArea({ className, children, horizontal = false, ...p }: ComponentProps<typeof ScrollPrimitive.Root> & { horizontal?: boolean }) {
  return (
    <ScrollPrimitive.Root className={cn("relative overflow-hidden", className)} {...p}>
      <ScrollPrimitive.Viewport className="size-full rounded-[inherit]">{children}</ScrollPrimitive.Viewport>
      <ScrollBar />
      {horizontal && <ScrollBar orientation="horizontal" />}
      <ScrollPrimitive.Corner />
    </ScrollPrimitive.Root>
  );
}

function ScrollBar({ orientation = "vertical" }: { orientation?: "vertical" | "horizontal" }) {
  return (
    <ScrollPrimitive.Scrollbar
      orientation={orientation}
      className={cn(
        "flex touch-none select-none p-px transition-colors",
        orientation === "vertical" ? "h-full w-2.5 border-l border-l-transparent" : "h-2.5 flex-col border-t border-t-transparent",
      )}
    >
      <ScrollPrimitive.Thumb className="relative flex-1 rounded-full bg-border" />
    </ScrollPrimitive.Scrollbar>
  );
}

export const Collapsible = CollapsiblePrimitive.Root;
export const CollapsibleTrigger = CollapsiblePrimitive.Trigger;
export const CollapsibleContent = ({ className, ...p }: ComponentProps<typeof CollapsiblePrimitive.Content>) => (
  <CollapsiblePrimitive.Content
    className={cn("overflow-hidden data-[state=closed]:animate-accordion-up data-[state=open]:animate-accordion-down", className)}
    {...p}
  />
);

export const Breadcrumb = (p: ComponentProps<"nav">) => <nav aria-label="breadcrumb" {...p} />;
export const BreadcrumbList = ({ className, ...p }: ComponentProps<"ol">) => (
  <ol className={cn("flex flex-wrap items-center gap-1.5 break-words text-sm text-muted-foreground sm:gap-2.5", className)} {...p} />
);
export const BreadcrumbItem = ({ className, ...p }: ComponentProps<"li">) => <li className={cn("inline-flex items-center gap-1.5", className)} {...p} />;
export function BreadcrumbLink({ asChild, className, ...p }: ComponentProps<"a"> & { asChild?: boolean }) {
  const Comp = asChild ? Slot.Root : "a";
  return <Comp className={cn("transition-colors hover:text-foreground", className)} {...p} />;
}
export const BreadcrumbPage = ({ className, ...p }: ComponentProps<"span">) => (
  <span role="link" aria-disabled="true" aria-current="page" className={cn("font-normal text-foreground", className)} {...p} />
);
export const BreadcrumbSeparator = ({ className, children, ...p }: ComponentProps<"li">) => (
  <li role="presentation" aria-hidden="true" className={cn("[&>svg]:size-3.5", className)} {...p}>
    {children ?? <ChevronRight />}
  </li>
);
