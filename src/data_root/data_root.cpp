// The data root library. Resolution of the data root arrives with start-up.
namespace data_root {}
