// The node list that the service publishes: one entry per node of this process, plus the relays.

export interface NodeEntry {
  name: string;
  url: string;
  label: Record<string, string>;
  state?: string;
  region?: string;
  [field: string]: unknown;
}

export interface RelayEntry {
  id: string;
  gateway?: string;
  region?: string;
  [field: string]: unknown;
}

export interface NodeDirectory {
  nodes: NodeEntry[];
  relays: RelayEntry[];
}

export const nodeName = (index: number): string => `node-${index + 1}`;

export function defaultDirectory(urls: string[]): NodeDirectory {
  return {
    nodes: urls.map((url, i) => ({
      name: nodeName(i),
      url,
      label: { en: `Node ${i + 1}`, 'zh-CN': `节点 ${i + 1}` },
      state: 'normal',
      region: 'local',
    })),
    relays: [],
  };
}
