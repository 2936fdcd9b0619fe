// The public registry's web API through the core: repository search, one repository's
// description and its tags, a page at a time.
import { invoke, logged } from "./call";
import type * as core from "./generated/types";

export type HubSearchResponse = core.HubSearchResponse;
export type HubSearchResult = core.HubSearchResult;
export type HubImageDetail = core.HubImageDetail;
export type HubTagsResponse = core.HubTagsResponse;
export type HubTag = core.HubTag;

export const hubCommands = {
  searchHubImages: (query: string, page: number, pageSize: number) => logged(invoke("search_hub_images", { query, page, pageSize })),
  getHubImageDetail: (namespace: string, name: string) => logged(invoke("get_hub_image_detail", { namespace, name })),
  getHubImageTags: (namespace: string, name: string, page: number, pageSize: number) =>
    logged(invoke("get_hub_image_tags", { namespace, name, page, pageSize })),
};
