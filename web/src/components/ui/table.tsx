import type { ComponentProps } from "react";
import { cn } from "../../lib/utils";

export const Table = ({ className, ...p }: ComponentProps<"table">) => (
  <table className={cn("w-full caption-bottom text-sm", className)} {...p} />
);
export const TableHeader = ({ className, ...p }: ComponentProps<"thead">) => <thead className={cn("[&_tr]:border-b", className)} {...p} />;
export const TableBody = ({ className, ...p }: ComponentProps<"tbody">) => <tbody className={cn("[&_tr:last-child]:border-0", className)} {...p} />;
export const TableFooter = ({ className, ...p }: ComponentProps<"tfoot">) => (
  <tfoot className={cn("border-t bg-muted/50 font-medium [&>tr]:last:border-b-0", className)} {...p} />
);
export const TableRow = ({ className, ...p }: ComponentProps<"tr">) => (
  <tr className={cn("border-b transition-colors hover:bg-muted/50 data-[state=selected]:bg-muted", className)} {...p} />
);
export const TableHead = ({ className, ...p }: ComponentProps<"th">) => (
  <th className={cn("h-10 px-2 text-left align-middle font-medium text-muted-foreground whitespace-nowrap", className)} {...p} />
);
export const TableCell = ({ className, ...p }: ComponentProps<"td">) => (
  <td className={cn("p-2 align-middle whitespace-nowrap overflow-hidden text-ellipsis", className)} {...p} />
);
export const TableCaption = ({ className, ...p }: ComponentProps<"caption">) => (
  <caption className={cn("mt-4 text-sm text-muted-foreground", className)} {...p} />
);
