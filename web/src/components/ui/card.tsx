import type { ComponentProps } from "react";
import { cn } from "../../lib/utils";

// The shadow is drawn without blur. A blurred shadow is painted again whenever anything inside the
// card is redrawn (a chart at every poll, the statistics page every second), and where the web view
// draws without a GPU its blur cost several times the rest of the page's work for such a redraw.
export const Card = ({ className, ...p }: ComponentProps<"div">) => (
  <div className={cn("rounded-xl border bg-card text-card-foreground shadow-[0_1px_0_0_#0000001a,0_2px_0_-1px_#0000000d]", className)} {...p} />
);
export const CardHeader = ({ className, ...p }: ComponentProps<"div">) => <div className={cn("flex flex-col gap-1.5 p-6", className)} {...p} />;
export const CardTitle = ({ className, ...p }: ComponentProps<"div">) => <div className={cn("font-semibold leading-none tracking-tight", className)} {...p} />;
export const CardDescription = ({ className, ...p }: ComponentProps<"div">) => <div className={cn("text-sm text-muted-foreground", className)} {...p} />;
export const CardContent = ({ className, ...p }: ComponentProps<"div">) => <div className={cn("p-6 pt-0", className)} {...p} />;
export const CardFooter = ({ className, ...p }: ComponentProps<"div">) => <div className={cn("flex items-center p-6 pt-0", className)} {...p} />;
