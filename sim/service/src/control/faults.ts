// Failures and delays that tests put on one node's routes.
export interface Fault {
  // Method to match (any when absent); the socket upgrade counts as GET /ws.
  method?: string;
  // Exact path, or a prefix when it ends with "*".
  path: string;
  // Answer with this status instead of handling the request; only delay when absent.
  status?: number;
  // The answer's body: JSON, or a string sent as it stands.
  body?: unknown;
  delayMs?: number;
  // How many requests it applies to; every one until cleared when absent.
  times?: number;
}

export class FaultTable {
  private faults: Fault[] = [];
  // Requests a delay holds now, and how many it held and then let go since the node started, so
  // that a test can wait for a held request's end instead of waiting out the delay.
  private held = 0;
  private released = 0;

  add(fault: Fault): void {
    this.faults.push({ ...fault });
  }

  clear(): void {
    this.faults = [];
  }

  // The first fault for this request, counted as used.
  take(method: string, path: string): Fault | null {
    const fault = this.faults.find((f) => matches(f, method, path));
    if (!fault) return null;
    if (fault.times !== undefined && --fault.times <= 0) this.faults = this.faults.filter((f) => f !== fault);
    return fault;
  }

  // Waits out the fault's delay, then runs `answer`: a delayed request counts as held until
  // `answer` is done with it.
  async after<T>(fault: Fault | null, answer: () => T | Promise<T>): Promise<T> {
    if (!fault?.delayMs) return answer();
    this.held++;
    try {
      await sleep(fault.delayMs);
      return await answer();
    } finally {
      this.held--;
      this.released++;
    }
  }

  holds(): { held: number; released: number } {
    return { held: this.held, released: this.released };
  }
}

function matches(fault: Fault, method: string, path: string): boolean {
  if (fault.method !== undefined && fault.method.toUpperCase() !== method) return false;
  return fault.path.endsWith('*') ? path.startsWith(fault.path.slice(0, -1)) : path === fault.path;
}

export const sleep = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));
