// The image of the form: any text, or one of the local images' tags picked from a list.
import { useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { ChevronsUpDown } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { Command, CommandEmpty, CommandInput, CommandItem, CommandList } from "../../../components/ui/command";
import { Popover, PopoverContent, PopoverTrigger } from "../../../components/ui/popover";
import type { ImageSummary } from "../../../commands/image";
import { cn } from "../../../lib/utils";

/** Every tag of the local images, untagged ones left out. */
export function imageTags(images: ImageSummary[]): string[] {
  return images.flatMap((image) => image.RepoTags ?? []).filter((tag) => tag !== "<none>:<none>");
}

export function ImagePicker({ id, value, onChange, images }: { id: string; value: string; onChange(v: string): void; images: ImageSummary[] }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const tags = useMemo(() => imageTags(images), [images]);
  const typed = value.toLowerCase();
  const listed = tags.filter((tag) => tag.includes(typed));
  return (
    <Popover open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <Button id={id} type="button" variant="outline" role="combobox" aria-expanded={open} className="w-full justify-between font-normal">
          <span className={cn("truncate", !value && "text-muted-foreground")}>{value || "nginx:latest"}</span>
          <ChevronsUpDown className="opacity-50" />
        </Button>
      </PopoverTrigger>
      <PopoverContent className="w-[--radix-popover-trigger-width] min-w-72 p-0" align="start">
        <Command shouldFilter={false}>
          <CommandInput
            value={value}
            onValueChange={onChange}
            placeholder={t("container.create.imageSearch")}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !listed.length) setOpen(false);
            }}
          />
          <CommandList>
            <CommandEmpty>{t("container.create.imageNoMatch")}</CommandEmpty>
            {listed.map((tag) => (
              <CommandItem
                key={tag}
                value={tag}
                onSelect={() => {
                  onChange(tag);
                  setOpen(false);
                }}
              >
                {tag}
              </CommandItem>
            ))}
          </CommandList>
        </Command>
      </PopoverContent>
    </Popover>
  );
}
