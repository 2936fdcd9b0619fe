// The name cell of a row that opens: a chevron turned while the row is open, and the name, in the cell's line
// (a long name ends in an ellipsis).
export const chevronName = (name: string) => (
  <span className="font-mono text-xs">
    <span aria-hidden className="row-chevron mr-1 inline-block size-4 align-middle transition-transform [[aria-expanded=true]_&]:rotate-90" />
    {name}
  </span>
);
