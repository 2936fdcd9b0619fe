// Dropdown and context menus share their item styles.
import { ContextMenu as ContextPrimitive, DropdownMenu as DropdownPrimitive } from "radix-ui";
import { Check, ChevronRight, Circle } from "lucide-react";
import type { ComponentProps } from "react";
import { cn } from "../../lib/utils";

const content = "z-50 min-w-[8rem] overflow-hidden rounded-md border bg-popover p-1 text-popover-foreground shadow-md data-[state=open]:animate-in data-[state=closed]:animate-out data-[state=closed]:fade-out-0 data-[state=open]:fade-in-0 data-[state=closed]:zoom-out-95 data-[state=open]:zoom-in-95";
const item =
  "relative flex cursor-default select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none focus:bg-accent focus:text-accent-foreground data-[disabled]:pointer-events-none data-[disabled]:opacity-50 [&_svg]:size-4 [&_svg]:shrink-0";
const indicatorItem =
  "relative flex cursor-default select-none items-center rounded-sm py-1.5 pl-8 pr-2 text-sm outline-none focus:bg-accent focus:text-accent-foreground data-[disabled]:pointer-events-none data-[disabled]:opacity-50";

export const DropdownMenu = DropdownPrimitive.Root;
export const DropdownMenuTrigger = DropdownPrimitive.Trigger;
export const DropdownMenuGroup = DropdownPrimitive.Group;
export const DropdownMenuSub = DropdownPrimitive.Sub;
export const DropdownMenuRadioGroup = DropdownPrimitive.RadioGroup;

export function DropdownMenuContent({ className, sideOffset = 4, ...p }: ComponentProps<typeof DropdownPrimitive.Content>) {
  return (
    <DropdownPrimitive.Portal>
      <DropdownPrimitive.Content sideOffset={sideOffset} className={cn(content, className)} {...p} />
    </DropdownPrimitive.Portal>
  );
}
export const DropdownMenuItem = ({ className, ...p }: ComponentProps<typeof DropdownPrimitive.Item>) => (
  <DropdownPrimitive.Item className={cn(item, className)} {...p} />
);
export const DropdownMenuCheckboxItem = ({ className, children, ...p }: ComponentProps<typeof DropdownPrimitive.CheckboxItem>) => (
  <DropdownPrimitive.CheckboxItem className={cn(indicatorItem, className)} {...p}>
    <span className="absolute left-2 flex size-3.5 items-center justify-center">
      <DropdownPrimitive.ItemIndicator>
        <Check className="size-4" />
      </DropdownPrimitive.ItemIndicator>
    </span>
    {children}
  </DropdownPrimitive.CheckboxItem>
);
export const DropdownMenuRadioItem = ({ className, children, ...p }: ComponentProps<typeof DropdownPrimitive.RadioItem>) => (
  <DropdownPrimitive.RadioItem className={cn(indicatorItem, className)} {...p}>
    <span className="absolute left-2 flex size-3.5 items-center justify-center">
      <DropdownPrimitive.ItemIndicator>
        <Circle className="size-2 fill-current" />
      </DropdownPrimitive.ItemIndicator>
    </span>
    {children}
  </DropdownPrimitive.RadioItem>
);
export const DropdownMenuLabel = ({ className, ...p }: ComponentProps<typeof DropdownPrimitive.Label>) => (
  <DropdownPrimitive.Label className={cn("px-2 py-1.5 text-sm font-semibold", className)} {...p} />
);
export const DropdownMenuSeparator = ({ className, ...p }: ComponentProps<typeof DropdownPrimitive.Separator>) => (
  <DropdownPrimitive.Separator className={cn("-mx-1 my-1 h-px bg-muted", className)} {...p} />
);
export const DropdownMenuSubTrigger = ({ className, children, ...p }: ComponentProps<typeof DropdownPrimitive.SubTrigger>) => (
  <DropdownPrimitive.SubTrigger className={cn(item, "data-[state=open]:bg-accent", className)} {...p}>
    {children}
    <ChevronRight className="ml-auto" />
  </DropdownPrimitive.SubTrigger>
);
export const DropdownMenuSubContent = ({ className, ...p }: ComponentProps<typeof DropdownPrimitive.SubContent>) => (
  <DropdownPrimitive.Portal>
    <DropdownPrimitive.SubContent className={cn(content, className)} {...p} />
  </DropdownPrimitive.Portal>
);

export const ContextMenu = ContextPrimitive.Root;
export const ContextMenuTrigger = ContextPrimitive.Trigger;
export function ContextMenuContent({ className, ...p }: ComponentProps<typeof ContextPrimitive.Content>) {
  return (
    <ContextPrimitive.Portal>
      <ContextPrimitive.Content className={cn(content, className)} {...p} />
    </ContextPrimitive.Portal>
  );
}
export const ContextMenuItem = ({ className, ...p }: ComponentProps<typeof ContextPrimitive.Item>) => (
  <ContextPrimitive.Item className={cn(item, className)} {...p} />
);
export const ContextMenuSeparator = ({ className, ...p }: ComponentProps<typeof ContextPrimitive.Separator>) => (
  <ContextPrimitive.Separator className={cn("-mx-1 my-1 h-px bg-muted", className)} {...p} />
);
