/* A stand-in for the ALSA sequencer, preloaded into Qtractor by the tests. Qtractor
 * starts its session only when both its engines start, and its MIDI engine opens the
 * kernel's ALSA sequencer, which a machine without sound hardware (a build server, a
 * container) does not have. With this, the MIDI engine opens and finds a sequencer
 * with no clients and no events; the audio engine, JACK and the plug-ins are the
 * real ones. Only the calls that take the sequencer's handle are replaced; those on
 * info structures stay the C library's own. */
#include <alsa/asoundlib.h>

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <unistd.h>

static int never[2] = {-1, -1}; /* a pipe nothing is ever written to */
static char handle;             /* what the "open" sequencer is */

int snd_seq_open (snd_seq_t** seq, const char* name, int streams, int mode)
{
    (void) name, (void) streams, (void) mode;
    if (never[0] < 0 && pipe (never) != 0)
        return -errno;
    *seq = (snd_seq_t*) &handle;
    return 0;
}

int snd_seq_close (snd_seq_t* seq) { return (void) seq, 0; }
int snd_seq_poll_descriptors_count (snd_seq_t* seq, short events) { return (void) seq, (void) events, 1; }

int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* fds, unsigned int space, short events)
{
    (void) seq;
    if (space < 1)
        return 0;
    fds[0].fd = never[0];
    fds[0].events = events;
    fds[0].revents = 0;
    return 1;
}

int snd_seq_client_id (snd_seq_t* seq) { return (void) seq, 128; }
int snd_seq_set_client_name (snd_seq_t* seq, const char* name) { return (void) seq, (void) name, 0; }
int snd_seq_get_any_client_info (snd_seq_t* s, int c, snd_seq_client_info_t* i)
{
    return (void) s, (void) c, (void) i, -ENOENT;
}
int snd_seq_query_next_client (snd_seq_t* s, snd_seq_client_info_t* i) { return (void) s, (void) i, -ENOENT; }
/* Its own ports are there, with nothing set. */
int snd_seq_get_port_info (snd_seq_t* s, int p, snd_seq_port_info_t* info)
{
    (void) s, (void) p;
    memset (info, 0, snd_seq_port_info_sizeof());
    return 0;
}
int snd_seq_get_any_port_info (snd_seq_t* s, int c, int p, snd_seq_port_info_t* i)
{
    return (void) s, (void) c, (void) p, (void) i, -ENOENT;
}
int snd_seq_set_port_info (snd_seq_t* s, int p, snd_seq_port_info_t* i) { return (void) s, (void) p, (void) i, 0; }
int snd_seq_query_next_port (snd_seq_t* s, snd_seq_port_info_t* i) { return (void) s, (void) i, -ENOENT; }
int snd_seq_query_port_subscribers (snd_seq_t* s, snd_seq_query_subscribe_t* q) { return (void) s, (void) q, -ENOENT; }
int snd_seq_subscribe_port (snd_seq_t* s, snd_seq_port_subscribe_t* p) { return (void) s, (void) p, 0; }
int snd_seq_unsubscribe_port (snd_seq_t* s, snd_seq_port_subscribe_t* p) { return (void) s, (void) p, 0; }

static int ports = 0;
int snd_seq_create_simple_port (snd_seq_t* s, const char* n, unsigned int c, unsigned int t)
{
    (void) s, (void) n, (void) c, (void) t;
    return ports++;
}
int snd_seq_delete_simple_port (snd_seq_t* s, int p) { return (void) s, (void) p, 0; }

int snd_seq_alloc_queue (snd_seq_t* s) { return (void) s, 0; }
int snd_seq_free_queue (snd_seq_t* s, int q) { return (void) s, (void) q, 0; }
int snd_seq_control_queue (snd_seq_t* s, int q, int t, int v, snd_seq_event_t* e)
{
    return (void) s, (void) q, (void) t, (void) v, (void) e, 0;
}

int snd_seq_get_queue_status (snd_seq_t* s, int q, snd_seq_queue_status_t* status)
{
    (void) s, (void) q;
    memset (status, 0, snd_seq_queue_status_sizeof());
    return 0;
}

int snd_seq_get_queue_tempo (snd_seq_t* s, int q, snd_seq_queue_tempo_t* tempo)
{
    (void) s, (void) q;
    memset (tempo, 0, snd_seq_queue_tempo_sizeof());
    return 0;
}

int snd_seq_set_queue_tempo (snd_seq_t* s, int q, snd_seq_queue_tempo_t* t) { return (void) s, (void) q, (void) t, 0; }
int snd_seq_set_queue_timer (snd_seq_t* s, int q, snd_seq_queue_timer_t* t) { return (void) s, (void) q, (void) t, 0; }
int snd_seq_event_output (snd_seq_t* s, snd_seq_event_t* e) { return (void) s, (void) e, 0; }
int snd_seq_event_output_direct (snd_seq_t* s, snd_seq_event_t* e) { return (void) s, (void) e, 0; }
int snd_seq_event_input (snd_seq_t* s, snd_seq_event_t** e) { return (void) s, *e = NULL, -EAGAIN; }
int snd_seq_event_input_pending (snd_seq_t* s, int f) { return (void) s, (void) f, 0; }
int snd_seq_drain_output (snd_seq_t* s) { return (void) s, 0; }
int snd_seq_drop_output (snd_seq_t* s) { return (void) s, 0; }
int snd_seq_drop_input (snd_seq_t* s) { return (void) s, 0; }
int snd_seq_remove_events (snd_seq_t* s, snd_seq_remove_events_t* r) { return (void) s, (void) r, 0; }
