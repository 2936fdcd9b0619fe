// One Docker Hub repository: its counters, its description rendered as Markdown, and its
// tags a page at a time, each with platforms, size, date and a pull control.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { ArrowLeft, ChevronLeft, ChevronRight, ExternalLink, Star } from "lucide-react";
import { openUrl } from "../../../api/opener";
import { getErrorMessage } from "../../../commands/errors";
import { hubCommands } from "../../../commands/hub";
import { MarkdownView } from "../../../components/markdown-view";
import { Badge } from "../../../components/ui/badge";
import { Button } from "../../../components/ui/button";
import { Skeleton } from "../../../components/ui/inputs";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../../components/ui/layout-primitives";
import { useAppStore } from "../../../stores/app";
import type { HubSelectedImage } from "../../../stores/app/hub";
import { dateText, groupedNumber, imageKeyText, pullReference, repositoryPagePath, repositoryTitle, shortCount, sizeText, tagPlatforms } from "./hub-rules";
import { HUB_PAGE_SIZE, hubErrorText } from "./hub-search-view";
import { PullButton } from "./pull-button";
import { useRowPulls } from "./use-row-pulls";
import { HUB_WEB_ORIGIN } from "../../../lib/public-registry";

/** The web site of the repositories' pages. */

const GRID = "grid grid-cols-[160px_minmax(0,1fr)_100px_120px_64px] items-center gap-3 px-3";

function Tags({ image }: { image: HubSelectedImage }) {
  const { t, i18n } = useTranslation();
  const key = imageKeyText(image);
  const cachedKey = useAppStore.use.hubTagsImageKey();
  const page = useAppStore.use.hubTagsPage();
  const cached = useAppStore.use.hubTagsResponse();
  const images = useAppStore.use.images();
  const response = cachedKey === key ? cached : null;
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const { pulls, start, cancel } = useRowPulls();

  const load = async (at: number) => {
    setLoading(true);
    setError(null);
    try {
      useAppStore.getState().setHubTags(key, at, await hubCommands.getHubImageTags(image.namespace, image.name, at, HUB_PAGE_SIZE));
    } catch (e) {
      setError(hubErrorText(e, t("hub.rateLimited")));
    } finally {
      setLoading(false);
    }
  };
  useEffect(() => {
    if (useAppStore.getState().hubTagsImageKey !== key) void load(1);
  }, [key]); // eslint-disable-line react-hooks/exhaustive-deps

  const local = new Set(images.flatMap((i) => i.RepoTags ?? []));
  const tags = response?.results ?? [];
  return (
    <div className="flex flex-col gap-2">
      {error && <div className="rounded-md border border-destructive/50 bg-destructive/10 px-3 py-2 text-sm text-destructive" role="alert">{error}</div>}
      {loading && !response ? (
        Array.from({ length: 5 }, (_, i) => <Skeleton key={i} className="h-9" />)
      ) : tags.length === 0 ? (
        response && <p className="py-8 text-center text-sm text-muted-foreground">{t("hub.noResults")}</p>
      ) : (
        <div className="rounded-md border">
          <div className={`${GRID} h-9 border-b text-xs font-medium text-muted-foreground`}>
            <span>{t("hub.columns.name")}</span>
            <span>{t("hub.columns.architectures")}</span>
            <span className="text-right">{t("hub.columns.size")}</span>
            <span>{t("hub.columns.updated")}</span>
            <span />
          </div>
          {tags.map((tag, index) => {
            const name = tag.name ?? "latest";
            const reference = pullReference(image, tag.name);
            const row = tag.name ?? `#${index}`;
            return (
              <div key={row} role="row" data-tag={name} className={`${GRID} h-11 border-b text-sm last:border-0`}>
                <span className="truncate font-mono">{tag.name}</span>
                <span className="flex flex-wrap gap-1">
                  {tagPlatforms(tag.images).map((p) => (
                    <Badge key={p} variant="outline">
                      {p}
                    </Badge>
                  ))}
                </span>
                <span className="text-right tabular-nums">{sizeText(tag.full_size)}</span>
                <span>{dateText(tag.last_updated, i18n.language)}</span>
                <PullButton
                  reference={reference}
                  pull={pulls[row]}
                  downloaded={local.has(reference)}
                  onPull={() => void start(row, reference)}
                  onCancel={() => void cancel(row, reference)}
                />
              </div>
            );
          })}
        </div>
      )}
      {response && (response.previous || response.next) && (
        <div className="flex justify-end gap-1">
          <Button variant="outline" size="icon" className="size-8" aria-label="previous page" disabled={!response.previous || loading} onClick={() => void load(page - 1)}>
            <ChevronLeft />
          </Button>
          <Button variant="outline" size="icon" className="size-8" aria-label="next page" disabled={!response.next || loading} onClick={() => void load(page + 1)}>
            <ChevronRight />
          </Button>
        </div>
      )}
    </div>
  );
}

export function HubRepositoryView({ image }: { image: HubSelectedImage }) {
  const { t, i18n } = useTranslation();
  const key = imageKeyText(image);
  const cachedKey = useAppStore.use.hubDetailImageKey();
  const cached = useAppStore.use.hubDetail();
  const tab = useAppStore.use.hubDetailTab();
  const detail = cachedKey === key ? cached : null;
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (useAppStore.getState().hubDetailImageKey === key) return;
    setError(null);
    hubCommands.getHubImageDetail(image.namespace, image.name).then(
      (d) => useAppStore.getState().setHubDetail(key, d),
      (e) => setError(getErrorMessage(e)),
    );
  }, [key]); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-auto">
      <div className="flex flex-wrap items-center gap-3">
        <Button variant="ghost" size="sm" onClick={() => useAppStore.getState().setHubSelectedImage(null)}>
          <ArrowLeft />
          {t("hub.back")}
        </Button>
        <h2 className="text-lg font-semibold">{repositoryTitle(image)}</h2>
        {detail && (
          <span className="flex flex-wrap items-center gap-3 text-sm text-muted-foreground">
            <span className="flex items-center gap-1">
              <Star className="size-3.5" />
              {groupedNumber(detail.star_count, i18n.language)}
            </span>
            <span>
              {t("hub.pulls")}: {shortCount(detail.pull_count)}
            </span>
            {detail.last_updated && (
              <span>
                {t("hub.updated")}: {dateText(detail.last_updated, i18n.language)}
              </span>
            )}
          </span>
        )}
        <Button variant="outline" size="sm" className="ml-auto" onClick={() => void openUrl(HUB_WEB_ORIGIN + repositoryPagePath(image))}>
          <ExternalLink />
          {t("hub.openInHub")}
        </Button>
      </div>
      {error && <div className="rounded-md border border-destructive/50 bg-destructive/10 px-3 py-2 text-sm text-destructive" role="alert">{error}</div>}
      <Tabs value={tab} onValueChange={(v) => useAppStore.getState().setHubDetailTab(v as "overview" | "tags")}>
        <TabsList>
          <TabsTrigger value="overview">{t("hub.overview")}</TabsTrigger>
          <TabsTrigger value="tags">{t("hub.tags")}</TabsTrigger>
        </TabsList>
        <TabsContent value="overview">
          {!detail && !error ? (
            <div className="flex flex-col gap-2">
              <Skeleton className="h-6 w-1/3" />
              <Skeleton className="h-4" />
              <Skeleton className="h-4 w-2/3" />
            </div>
          ) : detail?.full_description ? (
            <MarkdownView selectable>{detail.full_description}</MarkdownView>
          ) : detail?.description ? (
            <p className="text-sm">{detail.description}</p>
          ) : (
            detail && <p className="text-sm text-muted-foreground">{t("hub.noResults")}</p>
          )}
        </TabsContent>
        <TabsContent value="tags">
          <Tags image={image} />
        </TabsContent>
      </Tabs>
    </div>
  );
}
