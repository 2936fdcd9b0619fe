// The searchable list of the command palette and of combobox pickers.
import { Command as CommandPrimitive } from "cmdk";
import { Search } from "lucide-react";
import type { ComponentProps, ReactNode } from "react";
import { cn } from "../../lib/utils";

export const Command = ({ className, ...p }: ComponentProps<typeof CommandPrimitive>) => (
  <CommandPrimitive className={cn("flex size-full flex-col overflow-hidden rounded-md bg-popover text-popover-foreground", className)} {...p} />
);
/** `before` goes left of the search mark, such as a back button. */
export const CommandInput = ({ className, before, ...p }: ComponentProps<typeof CommandPrimitive.Input> & { before?: ReactNode }) => (
  <div className="flex items-center gap-2 border-b px-3">
    {before}
    <Search className="size-4 shrink-0 opacity-50" />
    <CommandPrimitive.Input
      className={cn("flex h-10 w-full bg-transparent py-3 text-sm outline-none placeholder:text-muted-foreground disabled:opacity-50", className)}
      {...p}
    />
  </div>
);
export const CommandList = ({ className, ...p }: ComponentProps<typeof CommandPrimitive.List>) => (
  <CommandPrimitive.List className={cn("max-h-[300px] overflow-y-auto overflow-x-hidden", className)} {...p} />
);
export const CommandEmpty = (p: ComponentProps<typeof CommandPrimitive.Empty>) => <CommandPrimitive.Empty className="py-6 text-center text-sm" {...p} />;
export const CommandGroup = ({ className, ...p }: ComponentProps<typeof CommandPrimitive.Group>) => (
  <CommandPrimitive.Group
    className={cn(
      "overflow-hidden p-1 text-foreground [&_[cmdk-group-heading]]:px-2 [&_[cmdk-group-heading]]:py-1.5 [&_[cmdk-group-heading]]:text-xs [&_[cmdk-group-heading]]:font-medium [&_[cmdk-group-heading]]:text-muted-foreground",
      className,
    )}
    {...p}
  />
);
export const CommandItem = ({ className, ...p }: ComponentProps<typeof CommandPrimitive.Item>) => (
  <CommandPrimitive.Item
    className={cn(
      "relative flex cursor-default select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[disabled=true]:pointer-events-none data-[selected=true]:bg-accent data-[selected=true]:text-accent-foreground data-[disabled=true]:opacity-50 [&_svg]:size-4",
      className,
    )}
    {...p}
  />
);
export const CommandSeparator = ({ className, ...p }: ComponentProps<typeof CommandPrimitive.Separator>) => (
  <CommandPrimitive.Separator className={cn("-mx-1 h-px bg-border", className)} {...p} />
);
