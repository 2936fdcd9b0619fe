// Pushing an image with the login of a chosen registry: the tag field names what is pushed
// (host, port, path and tag), the engine's progress lines show below it. A refusal keeps
// the dialog open with its lines.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { Loader2, Server } from "lucide-react";
import { toast } from "sonner";
import { getErrorMessage } from "../../../commands/errors";
import { imageCommands, type ImageSummary, type PushProgress } from "../../../commands/image";
import { registryService } from "../../../db/registry-access";
import type { RegistryRow } from "../../../db/registry-service";
import { Button } from "../../../components/ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../../../components/ui/dialog";
import { Input, Label } from "../../../components/ui/inputs";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "../../../components/ui/select";
import { firstTag, shortId } from "../image-rules";
import { splitPushTag } from "./registry-rules";

/** The line a push message adds: its error, else its status. */
export function pushLine(message: PushProgress): string | null {
  return message.error ?? message.status ?? null;
}

export function PushDialog({
  open,
  image,
  chosen,
  onChoose,
  onClose,
  onConfigure,
}: {
  open: boolean;
  image: ImageSummary;
  chosen: string | null;
  onChoose(id: string): void;
  onClose(): void;
  onConfigure(): void;
}) {
  const { t } = useTranslation();
  const [registries, setRegistries] = useState<RegistryRow[]>([]);
  const [tag, setTag] = useState("");
  const [lines, setLines] = useState<string[]>([]);
  const [pushing, setPushing] = useState(false);

  useEffect(() => {
    if (!open) return;
    setTag(firstTag(image) ?? "");
    setLines([]);
    let current = true;
    registryService()
      .listRegistries()
      .then(
        (rows) => {
          if (!current) return;
          setRegistries(rows);
          if (rows.length && !chosen) onChoose(rows[0].id);
        },
        (e) => console.error(e),
      );
    return () => {
      current = false;
    };
  }, [open, chosen, image]); // eslint-disable-line react-hooks/exhaustive-deps

  const push = async () => {
    if (!chosen) {
      toast.error(t("push.selectRegistry"));
      return;
    }
    setPushing(true);
    setLines([]);
    try {
      const credentials = await registryService().getCredentialsForPush(chosen);
      const target = splitPushTag(tag);
      await imageCommands.pushImage(target.image, target.tag, credentials, (message) => {
        const line = pushLine(message);
        if (line !== null) setLines((all) => [...all, line]);
      });
      toast.success(t("push.done"));
      onClose();
    } catch (error) {
      toast.error(`${t("push.failed")}: ${getErrorMessage(error)}`);
    } finally {
      setPushing(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t("push.title")}</DialogTitle>
          <DialogDescription className="font-mono">{shortId(image.Id)}</DialogDescription>
        </DialogHeader>
        <div className="grid gap-3">
          <div className="grid gap-1.5">
            <Label>{t("push.selectRegistry")}</Label>
            {registries.length === 0 ? (
              <div className="flex flex-col items-center gap-2 rounded-md border border-dashed p-4 text-sm">
                <Server className="size-5 text-muted-foreground" />
                <span>{t("registries.none")}</span>
                <Button variant="outline" size="sm" onClick={onConfigure}>
                  {t("push.configure")}
                </Button>
              </div>
            ) : (
              <Select value={chosen ?? undefined} onValueChange={onChoose} disabled={pushing}>
                <SelectTrigger aria-label={t("push.selectRegistry")}>
                  <SelectValue placeholder={t("push.selectRegistry")} />
                </SelectTrigger>
                <SelectContent>
                  {registries.map((r) => (
                    <SelectItem key={r.id} value={r.id}>
                      {r.name}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            )}
          </div>
          <div className="grid gap-1.5">
            <Label htmlFor="push-tag">{t("push.tag")}</Label>
            <Input id="push-tag" value={tag} disabled={pushing} placeholder={t("push.tagPlaceholder")} onChange={(e) => setTag(e.target.value)} />
          </div>
          {lines.length > 0 && (
            <div className="max-h-40 overflow-auto rounded-md border bg-muted/40 p-2 font-mono text-xs" data-testid="push-lines">
              {lines.map((line, i) => (
                <div key={i} className="truncate">
                  {line}
                </div>
              ))}
            </div>
          )}
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={pushing} onClick={onClose}>
            {t("push.cancel")}
          </Button>
          <Button disabled={pushing || registries.length === 0} onClick={() => void push()}>
            {pushing && <Loader2 className="animate-spin" />}
            {pushing ? t("push.pushing") : t("push.push")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
