// Runs steps until `total` units are done, `rate` units a second, on a 10 ms tick that catches up
// after a late tick, so the rate holds even when the event loop is busy. A step counts as one unit
// unless it answers how many it used.
export class Pacer {
  private done = 0;
  private readonly timer: ReturnType<typeof setInterval>;
  private readonly started = Date.now();

  constructor(
    private readonly rate: number,
    readonly total: number,
    private readonly step: (index: number) => number | void,
    private readonly finished: () => void = () => undefined,
  ) {
    this.timer = setInterval(() => this.tick(), 10);
    this.tick();
  }

  get count(): number {
    return this.done;
  }

  get running(): boolean {
    return this.done < this.total;
  }

  stop(): void {
    clearInterval(this.timer);
    this.done = Math.max(this.done, this.total);
  }

  private tick(): void {
    const due = Math.min(this.total, Math.floor(((Date.now() - this.started) * this.rate) / 1000) + 1);
    while (this.done < due) this.done += Math.max(1, this.step(this.done) ?? 1);
    if (this.done >= this.total) {
      clearInterval(this.timer);
      this.finished();
    }
  }
}
