import type { ComponentProps } from "react";
import { cn } from "../lib/utils";

/** The root of every page: fills the content area below the header, 16px at the sides. */
export function PageContainer({ className, ...p }: ComponentProps<"div">) {
  return <div className={cn("flex min-h-0 w-full flex-1 flex-col px-4 pb-4", className)} {...p} />;
}
