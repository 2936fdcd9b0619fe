// A modal panel that slides in from one edge of the window (the application log's drawer).
import { Dialog as DialogPrimitive } from "radix-ui";
import type { ComponentProps } from "react";
import { cn } from "../../lib/utils";
import { CloseCorner, DialogDescription, DialogTitle, overlayClass } from "./dialog";

type Side = "top" | "right" | "bottom" | "left";
const sheetSide: Record<Side, string> = {
  right: "inset-y-0 right-0 h-full border-l data-[state=open]:slide-in-from-right data-[state=closed]:slide-out-to-right",
  left: "inset-y-0 left-0 h-full border-r data-[state=open]:slide-in-from-left data-[state=closed]:slide-out-to-left",
  top: "inset-x-0 top-0 border-b data-[state=open]:slide-in-from-top data-[state=closed]:slide-out-to-top",
  bottom: "inset-x-0 bottom-0 border-t data-[state=open]:slide-in-from-bottom data-[state=closed]:slide-out-to-bottom",
};

export const Sheet = DialogPrimitive.Root;
export const SheetTitle = DialogTitle;
export const SheetDescription = DialogDescription;
export function SheetContent({
  side = "right",
  className,
  children,
  ...p
}: ComponentProps<typeof DialogPrimitive.Content> & { side?: Side }) {
  return (
    <DialogPrimitive.Portal>
      <DialogPrimitive.Overlay className={overlayClass} />
      <DialogPrimitive.Content
        className={cn(
          "fixed z-50 flex flex-col gap-4 bg-background shadow-lg transition ease-in-out data-[state=closed]:duration-300 data-[state=open]:duration-500",
          sheetSide[side],
          className,
        )}
        {...p}
      >
        {children}
        <CloseCorner />
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  );
}
